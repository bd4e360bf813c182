// The core client's platform HTTP client: turns an `HttpRequestMessage` into a libcurl
// transfer on the shared `CurlWorker` and its outcome into an `HttpResponseMessage`.
// TLS peer and host verification are always on; the build setting "HttpCaFile" names
// an extra CA file (PEM) to trust. Only http and https URLs are fetched, redirects
// included.
//
// `SetTimeout` and `SendAsync` may be called from any thread. The task completes on the
// worker thread: with the response whatever its status, or with IOException (transport
// failure), TimeoutException (time-out) or ArgumentException (a message that cannot be
// sent as it stands).
#pragma once

#include <atomic>

#include "async/Task.h"
#include "zelk/core/net/http/HttpRequestMessage.h"
#include "zelk/core/net/http/HttpResponseMessage.h"

namespace zelk::core::detail {

class CurlClient {
public:
    /// Whole seconds for the whole exchange, connect included; must be positive
    /// (ArgumentOutOfRangeException otherwise).
    void SetTimeout(int seconds);
    int Timeout() const noexcept { return _timeoutSeconds.load(); }

    [[nodiscard]] async::Task<HttpResponseMessage> SendAsync(HttpRequestMessage message);

private:
    std::atomic<int> _timeoutSeconds{100};
};

}  // namespace zelk::core::detail
