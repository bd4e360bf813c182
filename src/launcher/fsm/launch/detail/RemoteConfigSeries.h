// What both remote configuration tasks share: the series of three attempts one second
// apart, the retry panel after the third failure, and the splitting of the server list.
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "async/Task.h"

namespace launch_detail {

/// Attempts per series, and the wait after a failed attempt.
inline constexpr int RemoteConfigAttempts = 3;
inline constexpr int RemoteConfigRetryDelayMs = 1000;

struct RemoteConfigSeries {
    /// Logs the start of attempt `tryCount` (0-based).
    std::function<void(int tryCount)> logBegin;
    /// One attempt: completes on success, throws with the reason on failure. It may set
    /// `lastCode` to the "code" of an answer.
    std::function<async::Task<>(int& lastCode)> attempt;
    /// Logs a failed attempt with the reason.
    std::function<void(const std::string& error, int tryCount)> logFailure;
};

/// Runs up to three attempts. The first success completes `completion`. After three
/// failures it posts the retry panel: the network error text with the code of the last
/// answer that carried one in parentheses (-1 when none did); confirm runs `again` (a new
/// series), cancel quits the application.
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

/// Takes the "code" of a gateway answer into `lastCode` when it has one; throws with
/// the attempt's failure reason when the answer is not an object or its code is not 0
/// (FormatException, `lastCode` untouched, for a code that is not an integer of the int range).
void CheckAnswerCode(const nlohmann::ordered_json& answer, int& lastCode);

}  // namespace launch_detail
