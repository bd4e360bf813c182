#include "zelk/client/core/config/LocalProjectConfigLoader.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/app/Debug.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/TextAsset.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/initlizers/InitializeOnLoad.h"
#include "zelk/core/serializers/BoundedJson.h"

namespace zelk::client {

namespace {

const InitializeOnLoad::Registration kLoadProjectConfig{"LocalProjectConfigLoader.LoadProjectConfig",
                                                        &LocalProjectConfigLoader::LoadProjectConfig};

}  // namespace

void LocalProjectConfigLoader::LoadProjectConfig() {
    try {
        const auto text = engine::Resources::Load<engine::TextAsset>(ResourcePath);
        if (!text)
            return;
        // The text is parsed whole before SetConfigs is called, and SetConfigs checks shape and
        // depth before its first write, so a bad document leaves no half-stored settings.
        ProjectConfig::SetConfigs(core::BoundedJson::Parse(text->Text()));
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("LoadProjectConfig Catch Exception: ") + e.what());
    }
}

}  // namespace zelk::client
