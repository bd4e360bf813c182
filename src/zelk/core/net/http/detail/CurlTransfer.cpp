#include "zelk/core/net/http/detail/CurlTransfer.h"

#include <new>

#include "platform/curl/CurlPolicy.h"

namespace zelk::core::detail {

CurlTransfer::CurlTransfer(CURL* easy) : _easy(easy != nullptr ? easy : curl_easy_init()) {
    if (_easy == nullptr)
        throw std::bad_alloc();
    curl_easy_setopt(_easy, CURLOPT_PRIVATE, this);
    _exchange.Attach(_easy);
}

CurlTransfer::~CurlTransfer() {
    // libcurl does not copy the header list, so the handle goes before the list it points to.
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
    // An empty body differs from none: the first passes a pointer to an empty vector, the second a
    // null pointer.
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
    HttpResponseMessage& response = outcome.Response;
    response.StatusCode = static_cast<int>(status);
    const curlsupport::ResponseHead& head = _exchange.Head();
    response.ReasonPhrase = head.ReasonPhrase();
    for (const curlsupport::ResponseHead::Field& field : head.Fields())
        response.Headers[field.Name].push_back(field.Value);
    response.Content = _exchange.Body().Take();
    return outcome;
}

}  // namespace zelk::core::detail
