// `HttpClient` of the engine: every request is an engine `WebRequest`, advanced by the
// frame loop. The framework installs its factory into `HttpUtils` at start-up, so from
// then on all HTTP of the system goes through the engine.
//
//   net::HttpClient client;
//   auto result = co_await client.PostDataAsync(url, json, "application/json");  // 5 s
//
// Transport failures and error statuses complete normally and show in the result; only
// `Request` with a method other than GET, POST, PUT and DELETE fails ("Invalid Request
// Method"), and so does a POST or PUT message without content. TLS trusts the build
// setting "HttpCaFile" as an extra CA file. The defaults below (5 s, 10 s for `Request`)
// apply when the class is used directly; through `IHttpClient` the interface's 10 s do.
//
// Main thread only; tasks complete on the main thread during a frame.
#pragma once

#include <memory>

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

private:
    static std::shared_ptr<engine::WebRequest> ToWebRequest(core::HttpRequestMessage& message);
    static async::Task<core::HttpResultPtr> Send(std::shared_ptr<engine::WebRequest> request, int timeout);
};

}  // namespace zelk::client::net
