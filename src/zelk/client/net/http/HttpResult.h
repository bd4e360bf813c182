// `HttpResult` of the engine client: wraps a finished engine `WebRequest`, or none when
// the client refused to send the request (a negative timeout).
//
// `IsSuccess` is the engine's success state (a status of 400 or above is a protocol
// error); `StatusCode` the engine's response code (0 when nothing was received). The
// downloaded text and bytes are readable whatever the outcome. `ReadAsJsonAsync` fails
// with FormatException when the text is not JSON (empty text after a network failure
// included) or nests deeper than `core::BoundedJson` allows. Without a request:
// `IsSuccess` false, `StatusCode` 500, empty headers, text and bytes, and
// `ReadAsJsonAsync` fails as for empty text.
//
// Main thread only, like the engine's web requests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/web/WebRequest.h"
#include "zelk/core/net/http/IHttpResult.h"

namespace zelk::client::net {

class HttpResult final : public core::IHttpResult {
public:
    /// `response` may be null: nothing was sent, `error` says why.
    explicit HttpResult(std::shared_ptr<engine::WebRequest> response, std::string error = {});

    bool IsSuccess() const final;
    int StatusCode() const final;
    /// Each engine header value as a one-element list.
    const core::HttpHeaderMap& Headers() final;
    /// The engine request's `Error()`: curl's description of a connection or processing
    /// error, or the status line ("HTTP/1.1 404 Not Found") of an error status; without a
    /// request, why none was sent.
    std::string Error() const final;

    [[nodiscard]] async::Task<std::optional<std::string>> ReadAsStringAsync() final;
    [[nodiscard]] async::Task<std::optional<std::vector<uint8_t>>> ReadAsBytesAsync() final;
    [[nodiscard]] async::Task<nlohmann::ordered_json> ReadAsJsonAsync() final;
    [[nodiscard]] async::Task<std::shared_ptr<std::istream>> ReadAsStreamAsync() final;

private:
    const std::vector<uint8_t>& Bytes() const;
    std::string Text() const;

    std::shared_ptr<engine::WebRequest> _response;
    std::string _error;
    std::optional<core::HttpHeaderMap> _headers;
};

}  // namespace zelk::client::net
