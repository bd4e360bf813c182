// `RedirectFollower`: follows the redirects of one libcurl transfer by hand, for both
// HTTP stacks, so that what the next request sends is this application's rule and not
// curl's (curl keeps a custom method such as PUT or DELETE after a 303 and drops its
// body while keeping its Content-Type).
//
// The rules, per answer 301, 302, 303, 307 or 308 with a Location:
//   303                      the next request is a GET without a body (HEAD stays HEAD);
//   301, 302                 a POST becomes a GET without a body, other methods are kept
//                            with their body;
//   307, 308                 method and body are kept.
// A dropped body takes its "Content-*" request headers with it; a hop to another origin
// (scheme, host or port) drops "Authorization" and "Cookie". A transfer that starts on
// https stays on https: a redirect to http is refused, and so is one to any scheme but
// http and https, and one hop more than the maximum. The time-out covers the whole
// exchange: each hop runs with what is left of it.
//
//   follower.Start(url, "PUT", 32, 5000);
//   // when curl reports the end of a hop on `easy` with `code`:
//   RedirectStep step = follower.Next(easy, code, headers);
//   if (step.kind == RedirectStep::Kind::Follow) { body.Clear(); RunAgain(easy); }
//
// Used by the thread that runs the transfer.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace curlsupport {

/// What to do after one hop of a transfer, as decided by `RedirectFollower::Next`.
struct RedirectStep {
    /// Whether the transfer is over, goes on to another hop, or was refused a redirect.
    enum class Kind {
        /// The hop's answer (or its failure) is the transfer's outcome.
        Final,
        /// `easy` is set up for the next hop and must be run again.
        Follow,
        /// The answer redirects where this transfer may not go; `code` and `error` say why.
        Refused,
    };
    Kind kind = Kind::Final;   ///< What happens next.
    CURLcode code = CURLE_OK;  ///< The transfer's outcome for Final and Refused; CURLE_OK on Follow.
    std::string error;         ///< Why a redirect was refused; empty unless `kind` is Refused.
};

/// Follows the redirects of one transfer by this application's rules, hop by hop: a 303 goes on as a GET
/// without a body, a 301 or 302 turns a POST into a GET without a body, a 307 or 308 keeps method and
/// body; a dropped body takes its "Content-*" headers, another origin drops "Authorization" and "Cookie",
/// and a redirect from https to http, to another scheme or past the maximum is refused. Used by the thread
/// running the transfer; `Start` makes it reusable.
class RedirectFollower {
public:
    /// The transfer's first request: `url` and `method`, the most redirects it may follow,
    /// and its time-out in milliseconds (0: none), counted from this call.
    void Start(std::string url, std::string method, long maxRedirects, long timeoutMs);

    /// After curl ended a hop on `easy` with `code`. On Follow, `easy` has the next URL,
    /// method, body, the remaining time-out and a new header list: `headers` (the list
    /// installed on `easy`, owned by the caller) is replaced, the old one freed. The
    /// caller clears the hop's response body before it runs `easy` again.
    [[nodiscard]] RedirectStep Next(CURL* easy, CURLcode code, curl_slist*& headers);

    /// The URL of the hop being run: the first request's until a redirect is followed, then the latest
    /// Location.
    const std::string& Url() const noexcept { return _url; }
    /// The method of the hop being run; a redirect may have turned it into GET.
    const std::string& Method() const noexcept { return _method; }
    /// How many redirects this transfer has followed since `Start`.
    int Redirects() const noexcept { return _redirects; }

private:
    std::string _url;
    std::string _method;
    bool _secureOnly = false;
    long _maxRedirects = 0;
    int _redirects = 0;
    bool _hasDeadline = false;
    std::chrono::steady_clock::time_point _deadline;
};

}  // namespace curlsupport
