// The one place that decides how this application's libcurl transfers behave: which
// protocols they may speak, how TLS is checked, what a request sends, how much of an
// answer is kept in memory, and how multi handles come to exist. Both HTTP stacks (the
// engine's web requests and the core client) use it, so a rule cannot drift between
// them. Redirects are followed by `RedirectFollower` (CurlRedirects.h) and response
// bodies collected by `ResponseBody` (CurlBody.h); `CurlExchange` (CurlExchange.h) holds
// both for one transfer.
//
//   CURL* easy = curl_easy_init();
//   curlsupport::CurlPolicy::ApplyTransferPolicy(easy, caFile);
//   const bool sendsBody = curlsupport::CurlPolicy::ApplyMethod(easy, "POST", nullptr);
//
// Thread affinity: `NewMultiHandle` may be called from any thread; the others act only on
// the handle given, which must belong to the calling thread.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace curlsupport {

class CurlPolicy {
public:
    /// The default limit of a response body kept in memory, counted after content
    /// decoding: 64 MiB.
    static constexpr std::size_t kDefaultMaxResponseBytes = std::size_t{64} * 1024 * 1024;

    /// http and https only, certificate and host name always verified, `caFile` (if not
    /// empty) trusted besides the system store, every content encoding curl can decode
    /// accepted. curl follows no redirect itself (see `RedirectFollower`) and never reads
    /// an upload from the process's standard input: a body only goes out through
    /// `ApplyMethod`.
    static void ApplyTransferPolicy(CURL* easy, const std::string& caFile);

    /// Sets the request method and body of `easy`, replacing what an earlier call set.
    /// `body` (null for none) must stay alive and unchanged while the transfer runs.
    /// A POST, PUT or PATCH without a body sends an empty one ("Content-Length: 0").
    /// Returns whether a body goes out: the caller then decides the Content-Type (curl
    /// would add a form type of its own) and removes curl's "Expect" header.
    [[nodiscard]] static bool ApplyMethod(CURL* easy, std::string_view method,
                                          const std::vector<uint8_t>* body);

    /// Takes a reference on libcurl's global state and returns a new multi handle.
    /// Throws std::runtime_error when libcurl cannot start.
    static CURLM* NewMultiHandle();
    /// Frees a handle from `NewMultiHandle` and drops its global reference.
    static void ReleaseMultiHandle(CURLM* multi);

    /// What a log line may show of `url`: scheme, host, port and path; user name,
    /// password, query and fragment (signatures, tokens) left out
    /// ("https://h:8/api?sign=x" gives "https://h:8/api").
    [[nodiscard]] static std::string UrlForLog(std::string_view url);
};

}  // namespace curlsupport
