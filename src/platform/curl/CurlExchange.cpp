/*
 * Carries one transfer's state across its hops. NextHop either resets body and error text for
 * another run or settles the final code, and Error then picks the most specific explanation.
 */
#include "platform/curl/CurlExchange.h"

namespace curlsupport {

void CurlExchange::Attach(CURL* easy) {
    _body.Attach(easy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _curlError);
}

bool CurlExchange::NextHop(CURL* easy, CURLcode& code, curl_slist*& headers) {
    const RedirectStep step = _redirects.Next(easy, code, headers);
    switch (step.kind) {
        case RedirectStep::Kind::Follow:
            _body.Clear();
            // Otherwise an old hop's message could describe a later failure.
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
