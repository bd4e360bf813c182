#include "platform/curl/CurlExchange.h"

namespace curlsupport {

void CurlExchange::Attach(CURL* easy) {
    _head.Attach(easy);
    _body.Attach(easy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _curlError);
}

bool CurlExchange::RunNextHopOn(CURLM* multi, CURL* easy, CURLcode& code, curl_slist*& headers) {
    curl_multi_remove_handle(multi, easy);
    if (!NextHop(easy, code, headers))
        return false;
    if (curl_multi_add_handle(multi, easy) == CURLM_OK)
        return true;
    code = CURLE_FAILED_INIT;
    return false;
}

bool CurlExchange::NextHop(CURL* easy, CURLcode& code, curl_slist*& headers) {
    if (code == CURLE_OK && !IsCompleteAnswer(code, _head)) {
        code = CURLE_RECV_ERROR;  // never a redirect either: its Location may be cut too
        _refusal = kCutHeadError;
        return false;
    }
    const RedirectStep step = _redirects.Next(easy, code, headers);
    switch (step.kind) {
        case RedirectStep::Kind::Follow:
            _head.Reset();
            _body.Clear();
            _curlError[0] = '\0';
            return true;
        case RedirectStep::Kind::Refused:
            code = step.code;
            _refusal = step.error;
            return false;
        case RedirectStep::Kind::Final:
            break;
    }
    return false;
}

std::string CurlExchange::Error(CURLcode code) const {
    // Our own reasons come before curl's text, which knows nothing of a refusal and reports the
    // body limit only as a write error.
    if (!_refusal.empty())
        return _refusal;
    if (_body.Exceeded())
        return _body.LimitError();
    if (code == CURLE_OK)
        return {};
    return _curlError[0] != '\0' ? std::string(_curlError) : curl_easy_strerror(code);
}

}  // namespace curlsupport
