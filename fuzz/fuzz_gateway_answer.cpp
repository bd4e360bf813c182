// The API gateway's answer to the remote configuration request, read as the launch reads
// it: the JSON body and its "code", the Base64 of "data" and the cipher box inside it.
// Malformed answers are rejected with the framework's errors (or the JSON reader's parse
// error, which the launch catches as a failed attempt), never read out of bounds.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "launcher/fsm/launch/detail/GatewayCipher.h"
#include "launcher/fsm/launch/detail/RemoteConfigSeries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = zelk::fuzz::AsText(data, size);
    (void)GatewayCipher::DecodeBase64(text);
    zelk::fuzz::Rejecting([&] { (void)GatewayCipher::Open(text, "fuzz-cipher-key-21chr"); });
    try {
        const auto answer = nlohmann::ordered_json::parse(text);
        int lastCode = -1;
        zelk::fuzz::Rejecting([&] {
            launch_detail::CheckAnswerCode(answer, lastCode);
            const auto body = answer.find("data");
            if (body != answer.end() && body->is_string()) {
                (void)nlohmann::ordered_json::parse(
                    GatewayCipher::Open(body->get<std::string>(), "fuzz-cipher-key-21chr"));
            }
        });
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
