#include "platform/assetpkg/detail/HttpFetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/curl/CurlPolicy.h"
#include "platform/curl/CurlRedirects.h"
#include "platform/curl/CurlShare.h"
#include "platform/curl/ResponseHead.h"

namespace assetpkg::detail {
namespace {

constexpr long kMaxRedirects = 5;

struct Sink {
    std::string body;
    int64_t maxBytes = 0;
    bool tooLong = false;
    // The head of the answer being received: its status decides whether the body counts,
    // and a connection that closes inside it (which libcurl takes for a complete answer
    // with an empty body) fails the request.
    curlsupport::ResponseHead head;
    // The minimum-rate rule (off when minBytesPerSecond is 0): bytes of any answer count.
    int64_t minBytesPerSecond = 0;
    std::chrono::milliseconds window{0};
    std::chrono::steady_clock::time_point windowStart{};
    int64_t received = 0, windowBytes = 0;
    bool tooSlow = false;
};

// Called by libcurl at least once a second: fewer bytes than the rate over a whole window
// end the attempt.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& sink = *static_cast<Sink*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (sink.minBytesPerSecond <= 0 || now - sink.windowStart < sink.window)
        return 0;
    if (sink.received - sink.windowBytes < sink.minBytesPerSecond * sink.window.count() / 1000) {
        sink.tooSlow = true;
        return 1;
    }
    sink.windowStart = now;
    sink.windowBytes = sink.received;
    return 0;
}

// Only the final answer's body counts, after content decoding (curl hands decoded bytes
// to this function): the body of a redirect or of an error status is dropped unread, so a
// stock redirect page or a 404 page never trips the cap (the status decides instead), and
// a compressed answer is measured by what it decodes to, not by its Content-Length.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    const size_t n = size * count;
    sink.received += static_cast<int64_t>(n);
    if (sink.head.StatusCode() != 200)
        return n;
    if (static_cast<int64_t>(sink.body.size() + n) > sink.maxBytes) {
        sink.tooLong = true;
        return CURL_WRITEFUNC_ERROR;
    }
    sink.body.append(data, n);
    return n;
}

FetchResult Fetch(const std::string& url, int64_t maxBytes, int timeoutMs, const std::string& caFile,
                  const RetryRule& rate = {}) {
    FetchResult result;
    CURLM* multi = nullptr;
    try {
        multi = curlsupport::CurlPolicy::NewMultiHandle();  // holds libcurl's global state
    } catch (const std::exception& e) {
        result.Error = e.what();
        return result;
    }
    CURL* easy = curl_easy_init();
    Sink sink;
    sink.maxBytes = maxBytes;
    curlsupport::CurlPolicy::ApplyTransferPolicy(easy, caFile);
    curl_easy_setopt(easy, CURLOPT_SHARE, curlsupport::SharedConnections());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    sink.head.Attach(easy);
    if (rate.MinBytesPerSecond > 0) {
        sink.minBytesPerSecond = rate.MinBytesPerSecond;
        sink.window = std::chrono::milliseconds(std::max(1, rate.MinRateWindowMs));
        sink.windowStart = std::chrono::steady_clock::now();
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &sink);
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    // Redirects by the application's one rule (an https start stays https), each hop within
    // what is left of the time-out.
    curlsupport::RedirectFollower follower;
    follower.Start(url, "GET", kMaxRedirects, timeoutMs);
    curl_slist* headers = nullptr;
    CURLcode code = CURLE_OK;
    std::string refused;
    while (true) {
        code = curl_easy_perform(easy);
        const curlsupport::RedirectStep step = follower.Next(easy, code, headers);
        if (step.kind == curlsupport::RedirectStep::Kind::Follow) {
            sink.body.clear();
            continue;
        }
        if (step.kind == curlsupport::RedirectStep::Kind::Refused) {
            code = step.code;
            refused = step.error;
        }
        break;
    }
    curl_slist_free_all(headers);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.Status);
    if (!refused.empty()) {
        result.Error = refused;
        result.Kind = FailureKind::Network;
        curl_easy_cleanup(easy);
        curlsupport::CurlPolicy::ReleaseMultiHandle(multi);
        return result;
    }
    if (sink.tooLong) {
        result.Error = "answer longer than " + std::to_string(maxBytes) + " bytes";
        result.Kind = FailureKind::TooLong;
    } else if (sink.tooSlow) {
        result.Error = "slower than " + std::to_string(sink.minBytesPerSecond) + " bytes/s";
        result.Kind = FailureKind::TooSlow;
    } else if (code != CURLE_OK) {
        result.Error = curl_easy_strerror(code);
        result.Kind = FailureKind::Network;
    } else if (!curlsupport::IsCompleteAnswer(code, sink.head)) {
        result.Error = curlsupport::kCutHeadError;
        result.Kind = FailureKind::Network;
    } else if (result.Status != 200) {
        result.Error = "HTTP " + std::to_string(result.Status);
        result.Kind = FailureKind::HttpStatus;
    } else {
        result.Ok = true;
        result.Body = std::move(sink.body);
    }
    curl_easy_cleanup(easy);
    curlsupport::CurlPolicy::ReleaseMultiHandle(multi);
    return result;
}

}  // namespace

int RetryDelayMs(const RetryRule& rule, int attempt) {
    const int shift = std::clamp(attempt - 1, 0, 5);
    return static_cast<int>(std::min<int64_t>(int64_t{rule.RetryDelayMs} << shift, 8000));
}

bool IsRetried(const FetchResult& result) {
    if (result.Kind == FailureKind::Network || result.Kind == FailureKind::TooSlow)
        return true;
    return result.Kind == FailureKind::HttpStatus &&
           (result.Status >= 500 || result.Status == 408 || result.Status == 429);
}

async::Task<FetchResult> FetchWithRetriesAsync(std::vector<std::string> urls, int64_t maxBytes, int timeoutMs,
                                               std::string caFile, RetryRule rule) {
    async::Promise<FetchResult> promise;
    std::thread([promise, urls = std::move(urls), maxBytes, timeoutMs, caFile = std::move(caFile), rule] {
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(int64_t{timeoutMs} * static_cast<int64_t>(urls.size()));
        std::string errors;
        FetchResult result;
        std::vector<bool> answered(urls.size(), false);  // gave a definite answer
        int retries = 0;
        for (std::size_t at = 0;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            result = Fetch(urls[at], maxBytes, static_cast<int>(std::clamp<int64_t>(left, 1, timeoutMs)),
                           caFile, rule);
            if (result.Ok)
                break;
            errors += (errors.empty() ? "" : "; ") + urls[at] + ": " + result.Error;
            const bool retried = IsRetried(result);
            if (!retried)
                answered[at] = true;  // not asked again; another host still is
            else if (++retries > rule.FailedTryAgain)
                break;
            std::size_t next = urls.size();
            for (std::size_t step = 1; step <= urls.size() && next == urls.size(); ++step) {
                if (!answered[(at + step) % urls.size()])
                    next = (at + step) % urls.size();
            }
            if (next == urls.size())
                break;
            at = next;
            if (retried) {
                const auto wake = Clock::now() + std::chrono::milliseconds(RetryDelayMs(rule, retries));
                if (wake >= deadline)
                    break;
                std::this_thread::sleep_until(wake);
            }
        }
        if (!result.Ok)
            result.Error = errors;
        promise.SetResult(std::move(result));
    }).detach();
    co_return co_await promise.GetTask();
}

async::Task<FetchResult> FetchAsync(std::string url, int64_t maxBytes, int timeoutMs, std::string caFile) {
    async::Promise<FetchResult> promise;
    // The thread owns copies of its inputs, as it is detached and may outlast the coroutine's
    // frame.
    std::thread([promise, url = std::move(url), maxBytes, timeoutMs, caFile = std::move(caFile)] {
        promise.SetResult(Fetch(url, maxBytes, timeoutMs, caFile));
    }).detach();
    co_return co_await promise.GetTask();
}

}  // namespace assetpkg::detail
