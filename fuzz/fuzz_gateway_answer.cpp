// The API gateway's answer to the remote configuration request, read as the launch reads
// it: the JSON body and its "code", the Base64 of "data" and the cipher box inside it.
// Both documents are parsed bounded, as the launch parses them, and the configuration is
// dumped as its log line does. Malformed answers are rejected with the framework's errors
// (a failed attempt), never read out of bounds or walked deeper than the bound.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "launcher/fsm/launch/detail/GatewayCipher.h"
#include "launcher/fsm/launch/detail/RemoteConfigSeries.h"
#include "zelk/core/serializers/BoundedJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = zelk::fuzz::AsText(data, size);
    (void)GatewayCipher::DecodeBase64(text);
    zelk::fuzz::Rejecting([&] { (void)GatewayCipher::Open(text, "fuzz-cipher-key-21chr"); });
    zelk::fuzz::Rejecting([&] {
        const auto answer = zelk::core::BoundedJson::Parse(text);
        (void)answer.dump();
        LaunchFailure failure;
        launch_detail::CheckAnswerCode(answer, failure);
        const auto body = answer.find("data");
        if (body != answer.end() && body->is_string()) {
            const auto config = zelk::core::BoundedJson::Parse(
                GatewayCipher::Open(body->get<std::string>(), "fuzz-cipher-key-21chr"));
            (void)config.dump();
        }
    });
    return 0;
}
