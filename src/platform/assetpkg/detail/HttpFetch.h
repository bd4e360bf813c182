// A bounded GET of a small file (version text, manifest, signature) into memory, on a
// short-lived worker thread; the task completes there and resumes its awaiter on the
// awaiter's dispatcher. A final 200 body over `maxBytes` after content decoding fails; the
// bodies of redirects and error answers are not kept and not counted. With retries, a
// request also keeps the downloader's minimum rate: fewer bytes than `MinBytesPerSecond`
// over a window of `MinRateWindowMs` fail the attempt (TooSlow), and the next attempt goes
// to the next host, so a slow mirror holds the request for one window, not its time-out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "async/Task.h"
#include "platform/assetpkg/FailureKind.h"

namespace assetpkg::detail {

struct FetchResult {
    bool Ok = false;
    long Status = 0;
    std::string Body;
    std::string Error;
    FailureKind Kind = FailureKind::None;  ///< Network, HttpStatus, TooSlow or TooLong when not Ok.
};

async::Task<FetchResult> FetchAsync(std::string url, int64_t maxBytes, int timeoutMs, std::string caFile);

/// How a small-file request is retried: the downloader's rules for bundles.
struct RetryRule {
    int FailedTryAgain = 3;         ///< Further attempts after a failure that may pass.
    int RetryDelayMs = 250;         ///< First back-off, doubled per attempt, at most 8 s.
    int64_t MinBytesPerSecond = 0;  ///< Minimum average rate over each window; 0 turns it off.
    int MinRateWindowMs = 30000;    ///< The window of `MinBytesPerSecond`.
};

/// The back-off before further attempt `attempt` (1 for the first retry).
int RetryDelayMs(const RetryRule& rule, int attempt);

/// Whether a failed answer may pass when asked again: no answer (refused, cut, timed out,
/// too slow), a 5xx, 408 or 429. A definite answer (another status, a body over its cap) is not asked again.
bool IsRetried(const FetchResult& result);

/// FetchAsync with retries, starting with `urls[0]` (the default host's URL, then the
/// fallback's). A failure that IsRetried is asked again `rule.FailedTryAgain` times at most,
/// each after its back-off, rotating to the next URL; a URL that gave a definite answer is
/// not asked again, but the next one is, at once. All attempts together take at most
/// `timeoutMs` per URL (each attempt at most `timeoutMs`). The result is the last
/// attempt's; its Error lists every attempt's ("<url>: <error>; ...").
async::Task<FetchResult> FetchWithRetriesAsync(std::vector<std::string> urls, int64_t maxBytes, int timeoutMs,
                                               std::string caFile, RetryRule rule);

}  // namespace assetpkg::detail
