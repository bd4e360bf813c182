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
    HttpRequestMessage(std::string method, std::string requestUri)
        : Method(std::move(method)), RequestUri(std::move(requestUri)) {}

    /// Upper-case method name.
    std::string Method = "GET";
    std::string RequestUri;
    HttpHeaderMap Headers;
    std::optional<HttpContent> Content;
};

}  // namespace zelk::core
