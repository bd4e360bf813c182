// Build settings: keys, salts, IVs, hosts and the content signing public key. They ship
// as a JSON object of strings beside the application's built-in resources and are read
// once at start-up; nothing in the source holds their values and nothing logs them.
//
//   BuildSettings::Load(builtinDir + "/BuildSettings.json");
//   auto key = BuildSettings::Get("DesKey");
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::core {

class BuildSettings {
public:
    /// Reads a JSON object file and merges its string members over the current values.
    /// Returns false (and changes nothing) when the file is missing or not such an object.
    [[nodiscard]] static bool Load(const std::string& path);
    /// Same from JSON text.
    [[nodiscard]] static bool LoadJson(std::string_view json);

    static void Set(const std::string& key, std::string value);
    static bool Has(const std::string& key);
    /// The value of `key`, or `fallback` when it is not set.
    static std::string Get(const std::string& key, std::string_view fallback = {});
    static std::optional<std::string> Find(const std::string& key);
    static void Clear();
};

}  // namespace zelk::core
