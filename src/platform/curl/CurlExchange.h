// `CurlExchange`: what both HTTP stacks keep per libcurl transfer besides the easy handle
// and the request: the response head (`ResponseHead`) and body under its size limit
// (`ResponseBody`), the redirects it follows (`RedirectFollower`), curl's error buffer,
// and why the transfer was stopped. It decides after each hop whether the handle runs
// again and, at the end, which error text describes a failure; a hop whose connection
// closed inside the response headers is a failure (`IsCompleteAnswer`), never an answer.
//
//   exchange.Attach(easy);
//   exchange.Redirects().Start(url, method, 32, timeoutMs);
//   // when curl reports the end of a hop:
//   if (exchange.NextHop(easy, code, headers)) RunAgain(easy);
//   else Report(code, exchange.Error(code), exchange.Body().Take());
//
// Used by the thread that runs the transfer; must outlive the transfer (its address is
// given to curl).
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/curl/CurlBody.h"
#include "platform/curl/CurlRedirects.h"
#include "platform/curl/ResponseHead.h"

namespace curlsupport {

/// The per-transfer state both HTTP stacks keep beside the easy handle: head, body, redirects, curl's error
/// buffer and the reason a transfer was refused. Used by the thread running the transfer; its address is
/// handed to curl, so it must not move and must outlive the transfer.
class CurlExchange {
public:
    CurlExchange() = default;
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    /// Installs the head's header function, the body's write function and the error buffer on `easy`.
    void Attach(CURL* easy);
    /// The head of the current hop's response (after the last hop, of the transfer's answer).
    const ResponseHead& Head() const noexcept { return _head; }
    /// The response body of the current hop (after the last hop, of the transfer).
    ResponseBody& Body() noexcept { return _body; }
    /// The response body of the current hop, read-only.
    const ResponseBody& Body() const noexcept { return _body; }
    /// The redirect rules of this transfer; call its `Start` before the first hop runs.
    RedirectFollower& Redirects() noexcept { return _redirects; }

    /// After curl ended a hop on `easy` with `code`: true when `easy` is set up for a
    /// redirect and must run again (the hop's head and body are forgotten); false when the
    /// transfer is over, `code` then being its outcome. A refused redirect turns CURLE_OK
    /// into the refusal's code; a hop whose head was cut off (CURLE_OK without the head's
    /// blank line) into CURLE_RECV_ERROR with the error `kCutHeadError`.
    [[nodiscard]] bool NextHop(CURL* easy, CURLcode& code, curl_slist*& headers);
    /// `NextHop` for a transfer on `multi` whose hop just ended with `code`: the handle is
    /// taken off `multi` and, when it runs again, added back (true). False when the transfer
    /// has ended; `code` then says how (CURLE_FAILED_INIT when the handle could not be added back).
    [[nodiscard]] bool RunNextHopOn(CURLM* multi, CURL* easy, CURLcode& code, curl_slist*& headers);
    /// The text of a failed transfer: why a redirect or a cut answer was refused, the body
    /// limit, or curl's own description. "" for CURLE_OK.
    std::string Error(CURLcode code) const;

private:
    ResponseHead _head;
    ResponseBody _body;
    RedirectFollower _redirects;
    std::string _refusal;
    char _curlError[CURL_ERROR_SIZE] = {};
};

}  // namespace curlsupport
