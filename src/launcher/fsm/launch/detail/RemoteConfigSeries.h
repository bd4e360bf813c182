// What both remote configuration tasks share: the series of three attempts one second
// apart, the retry panel after the third failure, and the splitting of the server list.
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "async/Task.h"
#include "launcher/fsm/launch/LaunchFailure.h"
#include "zelk/core/net/http/IHttpResult.h"

namespace launch_detail {

/// Attempts per series, and the wait after a failed attempt.
inline constexpr int RemoteConfigAttempts = 3;
inline constexpr int RemoteConfigRetryDelayMs = 1000;

struct RemoteConfigSeries {
    /// Logs the start of attempt `tryCount` (0-based).
    std::function<void(int tryCount)> logBegin;
    /// One attempt: completes on success, throws with the reason on failure after setting
    /// `failure` to its kind (left as it is, the failure counts as a network failure).
    std::function<async::Task<>(LaunchFailure& failure)> attempt;
    /// Logs a failed attempt with the reason.
    std::function<void(const std::string& error, int tryCount)> logFailure;
};

/// Runs up to three attempts. The first success completes `completion`. After three
/// failures it posts the failure panel of the last attempt's failure (`ShowFailurePanel`):
/// confirm runs `again` (a new series) after the back-off, cancel quits the application.
async::Task<> RunRemoteConfigSeries(RemoteConfigSeries series, async::Promise<> completion,
                                    std::function<void()> again);

/// Splits "server_list" of the project configuration at "?career=" when it holds one,
/// else at "||": part 1 becomes "versus_server_list" and "server_list", part 2
/// "career_server_list", part 3 (if any) "minigame_server_list". Throws
/// InvalidOperationException when the list is missing or has only one part.
void SplitServerList();

/// ASCII letters lower-cased, every other byte kept (identifiers, platform and channel names).
std::string AsciiLower(std::string text);

}  // namespace launch_detail

namespace launch_detail {

/// Logs the transport outcome of a failed gateway request (`logPrefix` first): the HTTP
/// status, or that no answer came, with the result's own error text. Without a success
/// answer it sets `failure` (no answer: network; an error status: the server refused) and
/// throws with the outcome.
void CheckTransport(const zelk::core::HttpResultPtr& result, const std::string& logPrefix,
                    LaunchFailure& failure);
/// Throws with the attempt's failure reason, `failure` set to the server's refusal, when
/// the answer is not an object, has no code of the int range or a code other than 0.
void CheckAnswerCode(const nlohmann::ordered_json& answer, LaunchFailure& failure);

}  // namespace launch_detail
