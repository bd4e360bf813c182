#include "zelk/client/net/http/HttpResult.h"

#include <sstream>

#include "zelk/core/base/Exception.h"
#include "zelk/core/serializers/BoundedJson.h"

namespace zelk::client::net {

HttpResult::HttpResult(std::shared_ptr<engine::WebRequest> response) : _response(std::move(response)) {}

bool HttpResult::IsSuccess() const {
    return _response->Result() == engine::WebRequestResult::Success;
}

int HttpResult::StatusCode() const {
    return static_cast<int>(_response->ResponseCode());
}

const core::HttpHeaderMap& HttpResult::Headers() {
    if (!_headers) {
        _headers.emplace();
        for (const auto& [name, value] : _response->ResponseHeaders())
            _headers->emplace(name, std::vector{value});
    }
    return *_headers;
}

async::Task<std::optional<std::string>> HttpResult::ReadAsStringAsync() {
    return async::FromResult(std::optional<std::string>(_response->Text()));
}

async::Task<std::optional<std::vector<uint8_t>>> HttpResult::ReadAsBytesAsync() {
    return async::FromResult(std::optional<std::vector<uint8_t>>(_response->Bytes()));
}

async::Task<nlohmann::ordered_json> HttpResult::ReadAsJsonAsync() {
    try {
        return async::FromResult(core::BoundedJson::Parse(_response->Text()));
    } catch (const core::FormatException&) {
        return async::FromException<nlohmann::ordered_json>(std::current_exception());
    }
}

async::Task<std::shared_ptr<std::istream>> HttpResult::ReadAsStreamAsync() {
    const auto& bytes = _response->Bytes();
    std::shared_ptr<std::istream> stream =
        std::make_shared<std::istringstream>(std::string(bytes.begin(), bytes.end()));
    return async::FromResult(std::move(stream));
}

}  // namespace zelk::client::net
