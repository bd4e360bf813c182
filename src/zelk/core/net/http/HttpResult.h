// `HttpResult` of the core client: wraps the received `HttpResponseMessage`, or nothing
// when the exchange failed (refused, timed out, malformed request).
//
// Without a response: `IsSuccess` false, `StatusCode` 500, empty headers, and every body
// reader gives null (`ReadAsJsonAsync` the JSON null value). With a response, the body
// readers answer only for a success status (200..299) and give null otherwise; the
// headers are there whatever the status.
//
// One thread at a time (see `IHttpResult`).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "zelk/core/net/http/HttpResponseMessage.h"
#include "zelk/core/net/http/IHttpResult.h"

namespace zelk::core {

class HttpResult : public IHttpResult {
public:
    /// `httpResponse` may be null: the exchange failed, `error` says why.
    explicit HttpResult(std::shared_ptr<HttpResponseMessage> httpResponse, std::string error = {});

    bool IsSuccess() const override;
    /// The response's status code, 500 without a response.
    int StatusCode() const override;
    const HttpHeaderMap& Headers() override;
    /// Without a response, the failure's text ("GET <url> failed: Couldn't connect to
    /// server", "... timed out after 5 s: ..."); with an error status, "HTTP 404 Not Found".
    std::string Error() const override;

    /// The body decoded from the charset of its Content-Type (UTF-8 by default).
    [[nodiscard]] async::Task<std::optional<std::string>> ReadAsStringAsync() override;
    [[nodiscard]] async::Task<std::optional<std::vector<uint8_t>>> ReadAsBytesAsync() override;
    /// The text parsed as JSON (`BoundedJson`); null text or a parse failure (logged, too
    /// deep a document included) gives JSON null.
    [[nodiscard]] async::Task<nlohmann::ordered_json> ReadAsJsonAsync() override;
    [[nodiscard]] async::Task<std::shared_ptr<std::istream>> ReadAsStreamAsync() override;

private:
    std::optional<std::string> Text() const;

    std::shared_ptr<HttpResponseMessage> _httpResponse;
    std::string _error;
    std::optional<HttpHeaderMap> _headers;
};

}  // namespace zelk::core
