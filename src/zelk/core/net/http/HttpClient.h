// `HttpClient` of the core library: the default client of `HttpUtils` until the engine
// starts. Runs on libcurl: every transfer goes to one worker thread with a multi loop,
// which keeps connections alive between requests (see detail/CurlWorker.h).
//
//   HttpClient client;
//   HttpResultPtr r = co_await client.GetAsync("https://example.test/v", {{"id", "7"}}, 5);
//
// The operations never fail: a refused connection, a time-out (a timeout that is not
// positive included), a refused redirect, an answer whose connection closed inside its
// headers, a response body over the size limit or a malformed request is logged through `Log::Exception` and
// completes with a result that wraps no response (`IsSuccess` false, `StatusCode` 500). Any status code the
// server answers completes with a result wrapping that response.
//
// Response bodies are kept in memory up to `MaxResponseBytes` (64 MiB unless set),
// counted after content decoding. Redirects: a 303 is followed with a GET without a
// body, a 301 or 302 turns a POST into a GET without a body, a 307 or 308 keeps method
// and body; a transfer that starts on https never follows a redirect to plain http.
//
// Thread affinity: any thread may call a client (one request at a time per client, as the
// timeout is a property of the client). Tasks complete on the HTTP worker thread; an
// awaiter resumes on its own dispatcher when it has one, else inline on the worker.
#pragma once

#include <cstddef>
#include <memory>

#include "zelk/core/net/http/IHttpClient.h"

namespace zelk::core {

namespace detail {
class CurlClient;
}

class HttpClient : public IHttpClient {
public:
    HttpClient();
    ~HttpClient() override;

    [[nodiscard]] async::Task<HttpResultPtr> GetAsync(std::string url, HttpArgs args = {},
                                                      int timeout = 10) override;
    [[nodiscard]] async::Task<HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                           int timeout = 10) override;
    /// A POST without Content-Type.
    [[nodiscard]] async::Task<HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                           int timeout = 10) override;
    [[nodiscard]] async::Task<HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                           std::string contentType,
                                                           int timeout = 10) override;
    /// A POST whose Content-Type is `contentType` (a malformed one fails the request).
    [[nodiscard]] async::Task<HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                           std::string contentType,
                                                           int timeout = 10) override;
    /// Sends the message unchanged; a POST, PUT or PATCH without content sends an empty
    /// body.
    [[nodiscard]] async::Task<HttpResultPtr> Request(HttpRequestMessage request, int timeout = 10) override;

    /// The largest response body this client keeps, in bytes after content decoding; a
    /// longer answer fails its request (logged, status 500) and its bytes are freed.
    /// Applies to requests started afterwards.
    void SetMaxResponseBytes(std::size_t maxBytes) noexcept;
    /// The response body limit of this client's requests, in bytes after content decoding.
    std::size_t MaxResponseBytes() const noexcept;

private:
    static async::Task<HttpResultPtr> Send(std::shared_ptr<detail::CurlClient> client,
                                           HttpRequestMessage message, int timeout);
    static async::Task<HttpResultPtr> PostBytes(std::shared_ptr<detail::CurlClient> client, std::string url,
                                                std::vector<uint8_t> data, std::string contentType,
                                                int timeout);

    std::shared_ptr<detail::CurlClient> _httpClient;
};

}  // namespace zelk::core
