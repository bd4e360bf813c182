#include "zelk/core/net/http/detail/CurlTransfer.h"

#include <new>

#include "platform/curl/CurlPolicy.h"

namespace zelk::core::detail {

namespace {
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}
}  // namespace

CurlTransfer::CurlTransfer(CURL* easy) : _easy(easy != nullptr ? easy : curl_easy_init()) {
    if (_easy == nullptr)
        throw std::bad_alloc();
    curl_easy_setopt(_easy, CURLOPT_PRIVATE, this);
    _exchange.Attach(_easy);
    curl_easy_setopt(_easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(_easy, CURLOPT_HEADERDATA, this);
}

CurlTransfer::~CurlTransfer() {
    if (_easy != nullptr)
        curl_easy_cleanup(_easy);
    curl_slist_free_all(_headers);
}

void CurlTransfer::AddHeaderLine(const std::string& line) {
    curl_slist* next = curl_slist_append(_headers, line.c_str());
    if (next == nullptr)
        throw std::bad_alloc();
    _headers = next;
}

bool CurlTransfer::SetMethod(const std::string& method, std::optional<std::vector<uint8_t>> body) {
    _body = std::move(body);
    return curlsupport::CurlPolicy::ApplyMethod(_easy, method, _body ? &*_body : nullptr);
}

void CurlTransfer::ApplyHeaders() {
    curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headers);
}

CurlOutcome CurlTransfer::TakeOutcome(CURLcode code) {
    CurlOutcome outcome;
    outcome.Code = code;
    outcome.Error = _exchange.Error(code);
    long status = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    _response.StatusCode = static_cast<int>(status);
    _response.Content = _exchange.Body().Take();
    outcome.Response = std::move(_response);
    return outcome;
}

size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<CurlTransfer*>(self)->OnHeaderLine(std::string_view(data, size * count));
    return size * count;
}

// Every response (interim 1xx, each redirect, the final one) starts with a status line;
// only the last response's headers are kept.
void CurlTransfer::OnHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        _response.Headers.clear();
        const auto code = line.find(' ');
        const auto reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
        _response.ReasonPhrase =
            reason == std::string_view::npos ? std::string() : std::string(Trim(line.substr(reason)));
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const auto name = Trim(line.substr(0, colon));
    if (name.empty())
        return;
    _response.Headers[std::string(name)].emplace_back(Trim(line.substr(colon + 1)));
}

}  // namespace zelk::core::detail
