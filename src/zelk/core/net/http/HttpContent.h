// `HttpContent`: the body of a request message, its bytes and its content headers
// (Content-Type and the like). Built by the callers of `IHttpClient::Request`.
//
//   HttpRequestMessage put("PUT", url);
//   put.Content = HttpContent::FromString(R"({"a":1})", "application/json; charset=utf-8");
//
// A plain value; copy and use it from any thread, one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/core/net/http/HttpHeaderMap.h"

namespace zelk::core {

class HttpContent {
public:
    HttpContent() = default;
    /// Bytes with an optional Content-Type ("" for none). A malformed content type
    /// throws FormatException.
    explicit HttpContent(std::vector<uint8_t> data, std::string_view contentType = {});
    /// The UTF-8 bytes of `text`.
    static HttpContent FromString(std::string_view text, std::string_view contentType = {});

    std::vector<uint8_t> Data;  ///< The body bytes, sent as they stand.
    /// Content headers; Content-Type lives here.
    HttpHeaderMap Headers;

    /// Replaces the Content-Type header; "" removes it. Throws FormatException when the
    /// value is not "type/subtype" with well-formed parameters.
    void SetContentType(std::string_view contentType);
    /// The full Content-Type value, or nullopt.
    std::optional<std::string> ContentType() const;
    /// The "type/subtype" part of Content-Type, or nullopt: "text/plain; charset=utf-8"
    /// gives "text/plain".
    std::optional<std::string> MediaType() const;
};

}  // namespace zelk::core
