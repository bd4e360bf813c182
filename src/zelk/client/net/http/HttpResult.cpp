/*
 * Presents a finished web request, or the lack of one, as a result object. The accessors read from
 * the shared request when called, and each has its own answer for a null request, so callers need
 * no check. The body readers all go through `Text` or `Bytes` and return tasks that are already
 * completed.
 */
#include "zelk/client/net/http/HttpResult.h"

#include <sstream>

#include "zelk/core/base/Exception.h"
#include "zelk/core/serializers/BoundedJson.h"

namespace zelk::client::net {

namespace {
// `Bytes` returns a reference, so the case without a request needs an empty vector that outlives
// the call.
const std::vector<uint8_t> kNoBytes;
}

HttpResult::HttpResult(std::shared_ptr<engine::WebRequest> response, std::string error)
    : _response(std::move(response)), _error(std::move(error)) {}

std::string HttpResult::Error() const {
    if (_response == nullptr)
        return _error.empty() ? "no request was sent" : _error;
    return IsSuccess() ? std::string() : _response->Error();
}

bool HttpResult::IsSuccess() const {
    return _response != nullptr && _response->Result() == engine::WebRequestResult::Success;
}

int HttpResult::StatusCode() const {
    return _response != nullptr ? static_cast<int>(_response->ResponseCode()) : 500;
}

// The map is built on the first call and kept, so later calls return a reference to the same
// object, valid as long as this result lives.
const core::HttpHeaderMap& HttpResult::Headers() {
    if (!_headers) {
        _headers.emplace();
        if (_response != nullptr) {
            for (const auto& [name, value] : _response->ResponseHeaders())
                _headers->emplace(name, std::vector{value});
        }
    }
    return *_headers;
}

const std::vector<uint8_t>& HttpResult::Bytes() const {
    return _response != nullptr ? _response->Bytes() : kNoBytes;
}

std::string HttpResult::Text() const {
    const auto& bytes = Bytes();
    return std::string(bytes.begin(), bytes.end());
}

async::Task<std::optional<std::string>> HttpResult::ReadAsStringAsync() {
    return async::FromResult(std::optional<std::string>(Text()));
}

async::Task<std::optional<std::vector<uint8_t>>> HttpResult::ReadAsBytesAsync() {
    return async::FromResult(std::optional<std::vector<uint8_t>>(Bytes()));
}

// A parse failure is stored in the task, so the caller meets it when awaiting, not at the call.
async::Task<nlohmann::ordered_json> HttpResult::ReadAsJsonAsync() {
    try {
        return async::FromResult(core::BoundedJson::Parse(Text()));
    } catch (const core::FormatException&) {
        return async::FromException<nlohmann::ordered_json>(std::current_exception());
    }
}

// The stream holds its own copy of the body and stays readable after this result is gone.
async::Task<std::shared_ptr<std::istream>> HttpResult::ReadAsStreamAsync() {
    std::shared_ptr<std::istream> stream = std::make_shared<std::istringstream>(Text());
    return async::FromResult(std::move(stream));
}

}  // namespace zelk::client::net
