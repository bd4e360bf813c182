// `HttpRequestMessage`: what `IHttpClient::Request` sends: a method ("GET", "POST", ...),
// an absolute URI, request headers and optional content with its content headers.
//
//   HttpRequestMessage del("DELETE", "https://api.example/items/7");
//   del.Headers["Authorization"] = {"Bearer " + token};
//   auto result = co_await client->Request(del);
//
// A plain value; one thread at a time. Header names and values must not hold CR, LF or
// NUL: a client refuses such a message rather than send a forged header.
#pragma once

#include <optional>
#include <string>

#include "zelk/core/net/http/HttpContent.h"
#include "zelk/core/net/http/HttpHeaderMap.h"

namespace zelk::core {

class HttpRequestMessage {
public:
    HttpRequestMessage() = default;
    /// A message of `method` (upper case) to the absolute URI `requestUri`, without headers or content.
    HttpRequestMessage(std::string method, std::string requestUri)
        : Method(std::move(method)), RequestUri(std::move(requestUri)) {}

    /// Upper-case method name.
    std::string Method = "GET";
    std::string RequestUri;              ///< The absolute URI the message goes to.
    HttpHeaderMap Headers;               ///< Request headers (content headers belong to `Content`).
    std::optional<HttpContent> Content;  ///< The body with its content headers; nullopt sends none.
};

}  // namespace zelk::core
