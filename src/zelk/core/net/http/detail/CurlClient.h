// The core client's platform HTTP client: turns an `HttpRequestMessage` into a libcurl
// transfer on the shared `CurlWorker` and its outcome into an `HttpResponseMessage`.
// TLS peer and host verification are always on; the build setting "HttpCaFile" names
// an extra CA file (PEM) to trust. Only http and https URLs are fetched, redirects
// included, and a transfer that starts on https stays on https (the redirect rules are
// `curlsupport::RedirectFollower`'s). A request without content sends none (a POST, PUT
// or PATCH an empty one). A response body over the client's limit fails the request.
//
// `SetTimeout` and `SendAsync` may be called from any thread. The task completes on the
// worker thread: with the response whatever its status, or with IOException (transport
// failure), TimeoutException (time-out) or ArgumentException (a message that cannot be
// sent as it stands).
#pragma once

#include <atomic>
#include <cstddef>

#include "async/Task.h"
#include "platform/curl/CurlPolicy.h"
#include "zelk/core/net/http/HttpRequestMessage.h"
#include "zelk/core/net/http/HttpResponseMessage.h"

namespace zelk::core::detail {

class CurlClient {
public:
    /// Whole seconds for the whole exchange, connect included; must be positive
    /// (ArgumentOutOfRangeException otherwise).
    void SetTimeout(int seconds);
    int Timeout() const noexcept { return _timeoutSeconds.load(); }
    /// The largest response body kept, in bytes after content decoding; a longer one
    /// fails the request with IOException. Default `CurlPolicy::kDefaultMaxResponseBytes`.
    void SetMaxResponseBytes(std::size_t maxBytes) noexcept;
    std::size_t MaxResponseBytes() const noexcept { return _maxResponseBytes.load(); }

    [[nodiscard]] async::Task<HttpResponseMessage> SendAsync(HttpRequestMessage message);

private:
    std::atomic<int> _timeoutSeconds{100};
    std::atomic<std::size_t> _maxResponseBytes{curlsupport::CurlPolicy::kDefaultMaxResponseBytes};
};

}  // namespace zelk::core::detail
