#include "zelk/core/net/http/HttpResult.h"

#include <sstream>

#include "zelk/core/log/Log.h"
#include "zelk/core/net/http/detail/MediaType.h"
#include "zelk/core/net/http/detail/TextDecoding.h"
#include "zelk/core/serializers/BoundedJson.h"

namespace zelk::core {

HttpResult::HttpResult(std::shared_ptr<HttpResponseMessage> httpResponse, std::string error)
    : _httpResponse(std::move(httpResponse)), _error(std::move(error)) {}

std::string HttpResult::Error() const {
    if (_httpResponse == nullptr)
        return _error.empty() ? "no response" : _error;
    if (IsSuccess())
        return {};
    std::string status = "HTTP " + std::to_string(_httpResponse->StatusCode);
    if (!_httpResponse->ReasonPhrase.empty())
        status += " " + _httpResponse->ReasonPhrase;
    return status;
}

// True implies a non-null `_httpResponse`; the body readers rely on that and dereference it
// without a check of their own.
bool HttpResult::IsSuccess() const {
    return _httpResponse != nullptr && _httpResponse->StatusCode >= 200 && _httpResponse->StatusCode <= 299;
}

int HttpResult::StatusCode() const {
    return _httpResponse != nullptr ? _httpResponse->StatusCode : 500;
}

const HttpHeaderMap& HttpResult::Headers() {
    // Copied once, so later calls return a reference to the same map.
    if (!_headers)
        _headers = _httpResponse != nullptr ? _httpResponse->Headers : HttpHeaderMap{};
    return *_headers;
}

std::optional<std::string> HttpResult::Text() const {
    if (!IsSuccess())
        return std::nullopt;
    std::optional<std::string> charset;
    const auto type = _httpResponse->Headers.find("Content-Type");
    // A repeated Content-Type is settled by its last value: of "text/plain" and then "text/html;
    // charset=gbk", the second is used.
    if (type != _httpResponse->Headers.end() && !type->second.empty())
        charset = detail::CharsetOf(type->second.back());
    return detail::DecodeText(_httpResponse->Content, charset);
}

async::Task<std::optional<std::string>> HttpResult::ReadAsStringAsync() {
    return async::FromResult(Text());
}

async::Task<std::optional<std::vector<uint8_t>>> HttpResult::ReadAsBytesAsync() {
    if (!IsSuccess())
        return async::FromResult(std::optional<std::vector<uint8_t>>());
    return async::FromResult(std::optional<std::vector<uint8_t>>(_httpResponse->Content));
}

async::Task<nlohmann::ordered_json> HttpResult::ReadAsJsonAsync() {
    const auto text = Text();
    nlohmann::ordered_json json;  // null
    if (text) {
        try {
            json = BoundedJson::Parse(*text);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
    return async::FromResult(std::move(json));
}

async::Task<std::shared_ptr<std::istream>> HttpResult::ReadAsStreamAsync() {
    std::shared_ptr<std::istream> stream;
    if (IsSuccess()) {
        const auto& body = _httpResponse->Content;
        // The stream holds its own copy of the bytes and can outlive this result.
        stream = std::make_shared<std::istringstream>(std::string(body.begin(), body.end()));
    }
    return async::FromResult(std::move(stream));
}

}  // namespace zelk::core
