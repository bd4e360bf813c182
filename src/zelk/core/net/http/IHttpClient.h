// `IHttpClient`: the one HTTP client interface of the framework. Every operation returns
// a task that completes with an `IHttpResult` (see each implementation for how failures
// show). Timeouts are whole seconds. Callers normally go through `HttpUtils`, which asks
// the installed `IHttpClientFactory` for a fresh client per request.
//
//   auto client = HttpUtils::CreateHttpClient();
//   HttpResultPtr r = co_await client->PostDataAsync(url, body, "application/json");
//
// A client may be dropped while its requests run. Which thread may call a client and
// where its tasks complete is said by each implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "async/Task.h"
#include "zelk/core/net/http/HttpQuery.h"
#include "zelk/core/net/http/HttpRequestMessage.h"
#include "zelk/core/net/http/IHttpResult.h"

namespace zelk::core {

class IHttpClient {
public:
    virtual ~IHttpClient() = default;

    /// GET `url` with `args` as its query (`HttpQuery::AppendToUrl`).
    [[nodiscard]] virtual async::Task<HttpResultPtr> GetAsync(std::string url, HttpArgs args = {},
                                                              int timeout = 10) = 0;
    /// POST of the UTF-8 bytes of `data`.
    [[nodiscard]] virtual async::Task<HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                                   int timeout = 10) = 0;
    /// POST of `data` as it stands, without a Content-Type.
    [[nodiscard]] virtual async::Task<HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                                   int timeout = 10) = 0;
    /// POST of the UTF-8 bytes of `data` under Content-Type `contentType` ("" for none).
    [[nodiscard]] virtual async::Task<HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                                   std::string contentType,
                                                                   int timeout = 10) = 0;
    /// POST of `data` as it stands under Content-Type `contentType` ("" for none).
    [[nodiscard]] virtual async::Task<HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                                   std::string contentType,
                                                                   int timeout = 10) = 0;
    /// Sends a prepared message.
    [[nodiscard]] virtual async::Task<HttpResultPtr> Request(HttpRequestMessage request,
                                                             int timeout = 10) = 0;
};

}  // namespace zelk::core
