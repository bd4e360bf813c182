#include "platform/curl/CurlPolicy.h"

#include <stdexcept>

namespace curlsupport {

namespace {

// curl's default upload source is the process's standard input: a request that reached
// curl without a body of its own would send whatever is typed or piped there, and block
// its thread while standard input stays open. Every upload ends here at once instead.
size_t NoUpload(char*, size_t, size_t, void*) {
    return 0;
}

bool MethodCarriesBody(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

void CurlPolicy::ApplyTransferPolicy(CURL* easy, const std::string& caFile) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &NoUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
}

bool CurlPolicy::ApplyMethod(CURL* easy, std::string_view method, const std::vector<uint8_t>* body) {
    // Back to a plain GET first, so nothing of an earlier method survives (a redirect
    // reuses the handle). Clearing the body fields selects POST inside curl; HTTPGET
    // after it selects GET again.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    const std::string name(method);
    if (body == nullptr && !MethodCarriesBody(method)) {
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, name.c_str());  // curl keeps a copy
        }
        return false;
    }
    static const char kEmpty[] = "";
    const bool empty = body == nullptr || body->empty();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(empty ? 0 : body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, empty ? kEmpty : reinterpret_cast<const char*>(body->data()));
    if (method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, name.c_str());
    return true;
}

// libcurl counts global initialisations: each multi handle holds one.
CURLM* CurlPolicy::NewMultiHandle() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("libcurl failed to initialise");
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        curl_global_cleanup();
        throw std::runtime_error("libcurl failed to create a multi handle");
    }
    return multi;
}

void CurlPolicy::ReleaseMultiHandle(CURLM* multi) {
    if (multi == nullptr)
        return;
    curl_multi_cleanup(multi);
    curl_global_cleanup();
}

std::string CurlPolicy::UrlForLog(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const auto scheme = url.find("://");
    const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto pathStart = url.find('/', hostStart);
    const auto at = url.substr(0, pathStart).rfind('@');
    if (at == std::string_view::npos || at < hostStart)
        return std::string(url);
    return std::string(url.substr(0, hostStart)).append(url.substr(at + 1));
}

}  // namespace curlsupport
