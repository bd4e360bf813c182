// JSON documents from outside the process: build settings, the project configuration (the
// built-in file and the remote configuration merged over it) and the gateway signature
// over a parsed parameter object.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/serializers/BoundedJson.h"
#include "zelk/core/utils/CodecUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = zelk::fuzz::AsText(data, size);
    std::string error;
    (void)zelk::core::BuildSettings::LoadJson(text, error);
    zelk::core::BuildSettings::Clear();
    zelk::fuzz::Rejecting([&] {
        nlohmann::ordered_json document = zelk::core::BoundedJson::Parse(text);
        if (!document.is_object())
            return;
        zelk::fuzz::Rejecting([&] { zelk::client::ProjectConfig::SetConfigs(document); });
        zelk::fuzz::Rejecting([&] { (void)zelk::core::CodecUtils::Sign(document, "salt"); });
    });
    return 0;
}
