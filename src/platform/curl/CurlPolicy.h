// The one place that decides how this application's libcurl transfers behave: which
// protocols they may speak, how redirects and TLS are checked, and how multi handles
// come to exist. Both HTTP stacks (the engine's web requests and the core client) use
// it, so a security rule cannot drift between them.
//
//   CURL* easy = curl_easy_init();
//   curlsupport::CurlPolicy::ApplyTransferPolicy(easy, caFile, 32);
//
// Thread safety: `NewMultiHandle` may be called from any thread; the others act only on
// the handle given, which must belong to the calling thread.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace curlsupport {

class CurlPolicy {
public:
    /// http and https only (redirects included), redirects followed up to `maxRedirects`,
    /// certificate and host name always verified, `caFile` (if not empty) trusted besides
    /// the system store, every content encoding curl can decode accepted.
    static void ApplyTransferPolicy(CURL* easy, const std::string& caFile, long maxRedirects);

    /// Takes a reference on libcurl's global state and returns a new multi handle.
    /// Throws std::runtime_error when libcurl cannot start.
    static CURLM* NewMultiHandle();
    /// Frees a handle from `NewMultiHandle` and drops its global reference.
    static void ReleaseMultiHandle(CURLM* multi);
};

}  // namespace curlsupport
