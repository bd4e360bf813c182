#include "platform/curl/CurlPolicy.h"

#include <stdexcept>

namespace curlsupport {

void CurlPolicy::ApplyTransferPolicy(CURL* easy, const std::string& caFile, long maxRedirects) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
}

// libcurl counts global initialisations: each multi handle holds one.
CURLM* CurlPolicy::NewMultiHandle() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl failed to initialise");
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        curl_global_cleanup();
        throw std::runtime_error("libcurl failed to create a multi handle");
    }
    return multi;
}

void CurlPolicy::ReleaseMultiHandle(CURLM* multi) {
    if (multi == nullptr) return;
    curl_multi_cleanup(multi);
    curl_global_cleanup();
}

}  // namespace curlsupport
