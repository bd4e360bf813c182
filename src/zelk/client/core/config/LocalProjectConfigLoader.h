// Reads the built-in "ProjectConfig" JSON resource into ProjectConfig. Registered as a
// start-up hook, so it runs once before the first scene; a missing resource leaves the
// store as it is, a malformed one is logged and whatever was stored stays.
//
// Thread affinity: main thread (start-up).
#pragma once

namespace zelk::client {

class LocalProjectConfigLoader {
public:
    /// The built-in resource read (a JSON object).
    static constexpr const char* ResourcePath = "ProjectConfig";

    /// Merges the "ProjectConfig" resource into ProjectConfig (see `ProjectConfig::SetConfigs`); a missing
    /// resource does nothing, a malformed one is logged as an error. Never throws.
    static void LoadProjectConfig();
};

}  // namespace zelk::client
