// A bounded GET of a small file (version text, manifest, signature) into memory, on a
// short-lived worker thread; the task completes there and resumes its awaiter on the
// awaiter's dispatcher. A final 200 body over `maxBytes` after content decoding fails; the
// bodies of redirects and error answers are not kept and not counted.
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
    FailureKind Kind = FailureKind::None;  ///< Network, HttpStatus or TooLong when not Ok.
};

async::Task<FetchResult> FetchAsync(std::string url, int64_t maxBytes, int timeoutMs, std::string caFile);

/// How a small-file request is retried: the downloader's rules for bundles.
struct RetryRule {
    int FailedTryAgain = 3;  ///< Further attempts after a failure that may pass.
    int RetryDelayMs = 250;  ///< First back-off, doubled per attempt, at most 8 s.
};

/// The back-off before further attempt `attempt` (1 for the first retry).
int RetryDelayMs(const RetryRule& rule, int attempt);

/// Whether a failed answer may pass when asked again: no answer (refused, cut, timed out),
/// a 5xx, 408 or 429. A definite answer (another status, a body over its cap) is not asked again.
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
