// JSON documents from outside the process: build settings, the project configuration (the
// built-in file and the remote configuration merged over it) and the gateway signature
// over a parsed parameter object.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/utils/CodecUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = zelk::fuzz::AsText(data, size);
    zelk::fuzz::Rejecting([&] { (void)zelk::core::BuildSettings::LoadJson(text); });
    zelk::core::BuildSettings::Clear();
    auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_object()) {
        zelk::fuzz::Rejecting([&] { zelk::client::ProjectConfig::SetConfigs(document); });
        zelk::fuzz::Rejecting([&] { (void)zelk::core::CodecUtils::Sign(document, "salt"); });
    }
    return 0;
}
