// The project configuration: one process-wide store of named settings of this build and
// installation (identifiers, channel, versions, server lists, switches). Filled from the
// built-in "ProjectConfig" JSON at start-up, then from the game version and the remote
// configuration, each later step overwriting keys of the earlier ones.
//
//   ProjectConfig::SetConfigs(json);                       // numbers become int or double
//   int limit = ProjectConfig::GetConfig("hot_fix_pop_limit", 50);
//   std::string channel = ProjectConfig::ChannelId().value_or("");
//
// Settings that may be absent are std::optional (absent = std::nullopt). Reads fail only
// for a stored value of another type (InvalidCastException, to the caller).
// Thread affinity: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "zelk/core/cache/MemCache.h"

namespace zelk::client {

class ProjectConfig {
public:
    /// A text setting that may be absent (std::nullopt).
    using OptionalText = std::optional<std::string>;

    /// "game_id", 0 when absent.
    static int32_t GameId();
    /// "product_id", the product's identifier.
    static OptionalText ProductId();
    /// "publish_id", the publisher's identifier.
    static OptionalText PublishId();
    /// "platform_id", the store platform's identifier.
    static OptionalText PlatformId();
    /// "channel_id", the distribution channel ("test", "google_play" ...); decides `IsTest` and
    /// `IsInternational`.
    static OptionalText ChannelId();
    /// "major_version", the application's "a.b.c" version as built.
    static OptionalText MajorVersion();
    /// "minor_version", the build's minor number.
    static OptionalText MinorVersion();
    /// "version", the application's whole version as built.
    static OptionalText Version();
    /// "game_major_version", or `MajorVersion()` when it is absent.
    static OptionalText GameMajorVersion();
    /// "game_minor_version", or `MinorVersion()` when it is absent.
    static OptionalText GameMinorVersion();
    /// "game_version", or `Version()` when it is absent.
    static OptionalText GameVersion();
    /// "bundle_code", 0 when absent.
    static int32_t BundleCode();
    /// "pack_id", 0 when absent.
    static int32_t PackId();
    /// "server_list", the game server list (as the remote configuration sends it).
    static OptionalText ServerUrl();
    /// "career_server_list", the career-mode server list.
    static OptionalText CareerServerUrl();
    /// "versus_server_list", the versus-mode server list.
    static OptionalText VersusServerUrl();
    /// "minigame_server_list", the mini-game server list.
    static OptionalText MiniGameServerUrl();
    /// "iap_enable", true when absent.
    static bool IsEnableIap();

    /// The channel is exactly "test" or "jrtt".
    static bool IsTest();
    /// The channel contains "google_play" or "oversea"; false without a channel.
    static bool IsInternational();

    /// The setting `configName` read as T (std::optional<T> for one that may be absent), or `defaultValue`
    /// when absent. Throws InvalidCastException for a stored value of another type.
    template <class T>
    static T GetConfig(const std::string& configName, T defaultValue) {
        return Cache().GetValue<T>(configName, std::move(defaultValue));
    }
    /// The text setting `configName`, or `defaultValue` when absent; InvalidCastException when it holds
    /// another type.
    static std::string GetConfig(const std::string& configName, const char* defaultValue) {
        return Cache().GetValue(configName, defaultValue);
    }
    /// Stores `config` under `configName`, replacing any value (text is stored as std::string, nullptr as a
    /// null).
    template <class V>
    static void SetConfig(const std::string& configName, V&& config) {
        Cache().SetValue(configName, std::forward<V>(config));
    }

    /// Stores every member of a JSON object in its order: a boolean as bool, an integer in
    /// the signed 32-bit range as int32_t, any other number as double, a string as
    /// std::string, and null, objects and arrays as the JSON value itself. Throws
    /// InvalidCastException when `object` is not a JSON object and FormatException when it
    /// nests deeper than `core::BoundedJson::MaxDepth`; then nothing is stored.
    static void SetConfigs(const nlohmann::ordered_json& object);

    /// Sets "ProductId", "PublishId", "PlatformId" and "ChannelId" in `data`, in this
    /// order, to those settings (JSON null when absent).
    static void FillProjectInfo(nlohmann::ordered_json& data);

    /// Every setting, one "key:value" line each in insertion order (for the log; it may hold server
    /// addresses).
    static std::string ToString() { return Cache().ToString(); }

    /// The store underneath, created on first use.
    static core::MemCache& Cache();
};

}  // namespace zelk::client
