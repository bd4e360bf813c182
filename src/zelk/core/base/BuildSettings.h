// Build settings: keys, salts, IVs, hosts and the content signing public key. They ship
// as a JSON object of strings beside the application's built-in resources and are read
// once at start-up; nothing in the source holds their values and nothing logs them.
//
//   std::string error;
//   if (!BuildSettings::Load(builtinDir + "/BuildSettings.json", error)) Report(error);
//   auto key = BuildSettings::Get("DesKey");
//
// Thread affinity: every member may be called from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::core {

class BuildSettings {
public:
    /// Reads a JSON object file whose members are all strings and merges them over the
    /// current values. Otherwise returns false, changes nothing and sets `error` to why,
    /// beginning with the path: the file cannot be read, the JSON is malformed (with the
    /// line, column and cause), it is not an object, or a member is not a string (with the
    /// member's name). The error never holds a value.
    [[nodiscard]] static bool Load(const std::string& path, std::string& error);
    /// Same from JSON text; the error does not begin with a path.
    [[nodiscard]] static bool LoadJson(std::string_view json, std::string& error);

    /// Sets or replaces one setting (tools and tests; a build ships them in the file).
    static void Set(const std::string& key, std::string value);
    /// True when `key` is set, even to "".
    static bool Has(const std::string& key);
    /// The value of `key`, or `fallback` when it is not set.
    static std::string Get(const std::string& key, std::string_view fallback = {});
    /// The value of `key`, or nullopt when it is not set.
    static std::optional<std::string> Find(const std::string& key);
    /// Forgets every setting.
    static void Clear();
};

}  // namespace zelk::core
