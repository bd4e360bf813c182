/*
 * Runs a caller-supplied configuration request up to three times and ends either by completing the
 * caller's promise or by posting the failure panel. The two Check functions judge an answer on
 * behalf of an attempt: each writes the kind of failure into the LaunchFailure it is handed before
 * it throws, and the series catches the exception and keeps that failure for the panel.
 * SplitServerList works on the project configuration alone, replacing the joined server list by
 * its parts.
 */
#include "launcher/fsm/launch/detail/RemoteConfigSeries.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/fsm/launch/detail/FailurePanel.h"
#include "platform/engine/app/Debug.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/base/Exception.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using zelk::client::ProjectConfig;

namespace launch_detail {

namespace {

// Returns one part more than there are separators, so the result is never empty: "a||b" gives "a"
// and "b", "a||" gives "a" and "", and empty text gives one empty part. The separator must not be
// empty, since find would then match at 0 forever and the loop would not end.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        const auto cut = text.find(separator);
        parts.emplace_back(text.substr(0, cut));
        if (cut == std::string_view::npos)
            return parts;
        text.remove_prefix(cut + separator.size());
    }
}

}  // namespace

// The arguments are taken by value because the coroutine outlives the call that started it. When
// all attempts fail, `completion` is left untouched, so its awaiter keeps waiting while the panel
// is up.
async::Task<> RunRemoteConfigSeries(RemoteConfigSeries series, async::Promise<> completion,
                                    std::function<void()> again) {
    LaunchFailure failure;
    for (int tryCount = 0; tryCount < RemoteConfigAttempts;) {
        series.logBegin(tryCount);
        std::string error;
        // Reset for each attempt, so that a kind or cause set by an earlier one cannot show up in
        // the panel of a later one.
        failure = LaunchFailure::Network("");
        try {
            co_await series.attempt(failure);
            completion.TrySetResult();
            co_return;
        } catch (const std::exception& e) {
            // Only the text is kept here: co_await is not allowed inside a catch handler, so the
            // logging and the delay follow after it.
            error = e.what();
        }
        if (failure.Cause.empty())
            failure.Cause = error;
        series.logFailure(error, tryCount);
        // Also waited after the third failure, so the panel comes a second after the last attempt
        // has failed.
        co_await zelk::client::Engine::Delay(RemoteConfigRetryDelayMs);
        ++tryCount;
    }
    ShowFailurePanel(failure, std::move(again));
}

void SplitServerList() {
    const std::string list = ProjectConfig::GetConfig<std::string>("server_list", std::string());
    // "?career=" wins over "||" when both occur, and any "||" then stays inside its part.
    const auto parts = Split(list, list.find("?career=") != std::string::npos ? "?career=" : "||");
    // Tested before the first write, so a list that cannot be split leaves the configuration as it
    // was. A missing list reads as empty text, which is one part, and ends here too.
    if (parts.size() < 2)
        throw zelk::core::InvalidOperationException("The server list has fewer than two parts.");
    ProjectConfig::SetConfig("versus_server_list", parts[0]);
    ProjectConfig::SetConfig("career_server_list", parts[1]);
    if (parts.size() > 2)
        ProjectConfig::SetConfig("minigame_server_list", parts[2]);
    // The joined list is overwritten here, so splitting again needs a newly set "server_list".
    ProjectConfig::SetConfig("server_list",
                             ProjectConfig::GetConfig<std::string>("versus_server_list", std::string()));
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        // Compared by range instead of with tolower, so the result does not depend on the locale
        // and the bytes of multi-byte UTF-8 characters stay intact.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void CheckTransport(const zelk::core::HttpResultPtr& result, const std::string& logPrefix,
                    LaunchFailure& failure) {
    // A null result is not a success: it goes on as "no answer" with a fixed error text.
    if (result && result->IsSuccess())
        return;
    // A result without a response has no headers (status 0 from the engine's client, 500
    // from the core client's); its error is the transport's own text.
    const bool answered = result && result->StatusCode() > 0 && !result->Headers().empty();
    const std::string error = result ? result->Error() : std::string("the request was not sent");
    const std::string outcome =
        (answered ? "HTTP status " + std::to_string(result->StatusCode()) : std::string("no answer")) +
        (error.empty() ? std::string() : " (" + error + ")");
    engine::Debug::LogWarning(logPrefix + " gateway transport: " + outcome);
    failure = answered ? LaunchFailure::GatewayRefused(result->StatusCode(), "gateway " + outcome)
                       : LaunchFailure::Network("gateway " + outcome);
    // Has to follow the assignment above, which replaces the whole failure.
    if (answered)
        failure.SupportCode = 204;
    throw zelk::core::InvalidOperationException("Request remote config failed: " + outcome);
}

void CheckAnswerCode(const nlohmann::ordered_json& answer, LaunchFailure& failure) {
    if (!answer.is_object()) {
        failure = LaunchFailure::GatewayAnswerUnreadable("the gateway's answer is not a JSON object");
        throw zelk::core::FormatException("The answer is not a JSON object.");
    }
    // A missing key gives end(), which must be ruled out before `code` is dereferenced.
    const auto code = answer.find("code");
    // Taken for its own range: a code beyond int must not wrap to 0 (success).
    const bool inRange =
        code != answer.end() &&
        (code->is_number_unsigned() ? std::in_range<int>(code->get<uint64_t>())
                                    : code->is_number_integer() && std::in_range<int>(code->get<int64_t>()));
    // The unsigned case is asked first because is_number_integer is true for unsigned values as
    // well: 18446744073709551615 read as int64_t would become -1 and pass the range test. A code
    // given as text or as a fraction is rejected too.
    if (!inRange) {
        failure = LaunchFailure::GatewayAnswerUnreadable("the gateway's answer has no code of the int range");
        throw zelk::core::FormatException("The answer's code is not an integer of the int range.");
    }
    const int value = static_cast<int>(code->get<int64_t>());
    if (value != 0) {
        failure = LaunchFailure::GatewayRefused(value, "the gateway answered code " + std::to_string(value));
        throw zelk::core::InvalidOperationException("Request remote config code != 0");
    }
}

}  // namespace launch_detail
