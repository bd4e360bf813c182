// `HttpClient` of the engine: every request is an engine `WebRequest`, advanced by the
// frame loop. The framework installs its factory into `HttpUtils` at start-up, so from
// then on all HTTP of the system goes through the engine.
//
//   net::HttpClient client;
//   auto result = co_await client.PostDataAsync(url, json, "application/json");  // 5 s
//
// Transport failures and error statuses complete normally and show in the result; only
// `Request` with a method other than GET, POST, PUT and DELETE fails ("Invalid Request
// Method"), and so does a POST or PUT message without content. A negative timeout is
// logged through `Log::Exception` and completes, without sending anything, with a result
// whose `StatusCode` is 500 (as the core client does). TLS trusts the build setting
// "HttpCaFile" as an extra CA file. Redirects and the response size limit follow
// `engine::WebRequest`; the limit is the client's `MaxResponseBytes`. The defaults below (5 s, 10 s for
// `Request`) apply when the class is used directly; through `IHttpClient` the interface's 10 s do.
//
// Main thread only; tasks complete on the main thread during a frame.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/curl/CurlPolicy.h"
#include "platform/engine/web/WebRequest.h"
#include "zelk/core/net/http/IHttpClient.h"

namespace zelk::client::net {

class HttpClient : public core::IHttpClient {
public:
    [[nodiscard]] async::Task<core::HttpResultPtr> GetAsync(std::string url, core::HttpArgs args = {},
                                                            int timeout = 5) override;
    [[nodiscard]] async::Task<core::HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                                 int timeout = 5) override;
    [[nodiscard]] async::Task<core::HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                                 int timeout = 5) override;
    [[nodiscard]] async::Task<core::HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                                 std::string contentType,
                                                                 int timeout = 5) override;
    /// A POST whose raw body is `data` under Content-Type `contentType` ("" for none).
    [[nodiscard]] async::Task<core::HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                                 std::string contentType,
                                                                 int timeout = 5) override;
    [[nodiscard]] async::Task<core::HttpResultPtr> Request(core::HttpRequestMessage request,
                                                           int timeout = 10) override;

    /// The largest response body each request of this client keeps, in bytes after
    /// content decoding (64 MiB unless set); a longer answer ends the request as a failed
    /// result with an empty body. Applies to requests started afterwards.
    void SetMaxResponseBytes(std::size_t maxBytes) noexcept { _maxResponseBytes = maxBytes; }
    /// The response body limit of this client's requests, in bytes after content decoding.
    std::size_t MaxResponseBytes() const noexcept { return _maxResponseBytes; }

private:
    static std::shared_ptr<engine::WebRequest> ToWebRequest(core::HttpRequestMessage& message);
    static async::Task<core::HttpResultPtr> Send(std::shared_ptr<engine::WebRequest> request, int timeout,
                                                 std::size_t maxResponseBytes);

    std::size_t _maxResponseBytes = curlsupport::CurlPolicy::kDefaultMaxResponseBytes;
};

}  // namespace zelk::client::net
