/*
 * Converts JSON members to plain C++ values, stores them by name in one process-wide cache and
 * reads them back through typed getters. What SetConfigs stores fixes what a getter may ask for,
 * since a read names the type it expects. The getters keep no copies, so a later write shows in
 * the next read, derived answers such as IsTest included.
 */
#include "zelk/client/core/config/ProjectConfig.h"

#include <limits>

#include "zelk/core/serializers/BoundedJson.h"

namespace zelk::client {

namespace {

// Asking for the optional type makes nullopt the default, so an absent key is told apart from an
// empty string. A value stored as a number throws instead of reading as absent.
ProjectConfig::OptionalText Text(const char* key) {
    return ProjectConfig::GetConfig<ProjectConfig::OptionalText>(key, std::nullopt);
}

// The fallback is a function, not a value, so its key is read only when the first one is absent; a
// stored empty string counts as present and stops the fallback.
ProjectConfig::OptionalText TextOr(const char* key, ProjectConfig::OptionalText (*fallback)()) {
    if (auto value = Text(key))
        return value;
    return fallback();
}

std::any ConfigValue(const nlohmann::ordered_json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer()) {
        // The JSON parser keeps non-negative integers as unsigned and negative ones as signed, so
        // each is range-checked in its own type before narrowing: 2147483647 becomes an int32_t,
        // 2147483648 falls through to the double below.
        if (value.is_number_unsigned()) {
            const auto u = value.get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return static_cast<int32_t>(u);
        } else {
            const auto i = value.get<int64_t>();
            if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()) {
                return static_cast<int32_t>(i);
            }
        }
        return value.get<double>();
    }
    // Only floating-point numbers are left here, and they stay double even when whole: 5.0 is not
    // stored as an int32_t.
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return value.get<std::string>();
    return value;
}

nlohmann::ordered_json JsonText(const ProjectConfig::OptionalText& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// A function-local static is built on the first call, so static initialisers can use the store
// too, and concurrent first calls build it once.
core::MemCache& ProjectConfig::Cache() {
    static core::MemCache cache;
    return cache;
}

int32_t ProjectConfig::GameId() {
    return GetConfig<int32_t>("game_id", 0);
}
ProjectConfig::OptionalText ProjectConfig::ProductId() {
    return Text("product_id");
}
ProjectConfig::OptionalText ProjectConfig::PublishId() {
    return Text("publish_id");
}
ProjectConfig::OptionalText ProjectConfig::PlatformId() {
    return Text("platform_id");
}
ProjectConfig::OptionalText ProjectConfig::ChannelId() {
    return Text("channel_id");
}
ProjectConfig::OptionalText ProjectConfig::MajorVersion() {
    return Text("major_version");
}
ProjectConfig::OptionalText ProjectConfig::MinorVersion() {
    return Text("minor_version");
}
ProjectConfig::OptionalText ProjectConfig::Version() {
    return Text("version");
}
ProjectConfig::OptionalText ProjectConfig::GameMajorVersion() {
    return TextOr("game_major_version", &MajorVersion);
}
ProjectConfig::OptionalText ProjectConfig::GameMinorVersion() {
    return TextOr("game_minor_version", &MinorVersion);
}
ProjectConfig::OptionalText ProjectConfig::GameVersion() {
    return TextOr("game_version", &Version);
}
int32_t ProjectConfig::BundleCode() {
    return GetConfig<int32_t>("bundle_code", 0);
}
int32_t ProjectConfig::PackId() {
    return GetConfig<int32_t>("pack_id", 0);
}
ProjectConfig::OptionalText ProjectConfig::ServerUrl() {
    return Text("server_list");
}
ProjectConfig::OptionalText ProjectConfig::CareerServerUrl() {
    return Text("career_server_list");
}
ProjectConfig::OptionalText ProjectConfig::VersusServerUrl() {
    return Text("versus_server_list");
}
ProjectConfig::OptionalText ProjectConfig::MiniGameServerUrl() {
    return Text("minigame_server_list");
}
bool ProjectConfig::IsEnableIap() {
    return GetConfig<bool>("iap_enable", true);
}

bool ProjectConfig::IsTest() {
    const auto channel = ChannelId();
    return channel && (*channel == "test" || *channel == "jrtt");
}

// A match anywhere in the name counts, so a channel named "google_play_beta" is international.
bool ProjectConfig::IsInternational() {
    const auto channel = ChannelId();
    return channel && (channel->find("google_play") != std::string::npos ||
                       channel->find("oversea") != std::string::npos);
}

void ProjectConfig::SetConfigs(const nlohmann::ordered_json& object) {
    if (!object.is_object()) {
        throw core::InvalidCastException(std::string("Unable to cast a JSON ") + object.type_name() +
                                         " to a JSON object");
    }
    // Nested values are copied into the store, recursively: the remote configuration
    // comes from outside the process, so its depth is checked before anything is stored.
    core::BoundedJson::RequireDepth(object);
    for (const auto& [name, value] : object.items())
        Cache().SetValue(name, ConfigValue(value));
}

// A null `data` becomes an object at the first assignment; an array or a scalar makes it throw.
void ProjectConfig::FillProjectInfo(nlohmann::ordered_json& data) {
    data["ProductId"] = JsonText(ProductId());
    data["PublishId"] = JsonText(PublishId());
    data["PlatformId"] = JsonText(PlatformId());
    data["ChannelId"] = JsonText(ChannelId());
}

}  // namespace zelk::client
