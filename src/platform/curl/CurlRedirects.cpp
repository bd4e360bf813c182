#include "platform/curl/CurlRedirects.h"

#include <memory>

#include "platform/curl/CurlPolicy.h"

namespace curlsupport {

namespace {

bool IsFollowedStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

char Lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

std::string SchemeOf(std::string_view url) {
    const auto end = url.find("://");
    return end == std::string_view::npos ? std::string() : Lowered(url.substr(0, end));
}

// scheme://host:port, lower-cased, with the scheme's default port filled in; "" when
// the URL does not parse (and so matches no other origin).
std::string OriginOf(const std::string& url) {
    // The unique_ptr frees the parsed URL on each return path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    std::string origin;
    for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* value = nullptr;
        if (curl_url_get(parsed.get(), part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK)
            return {};
        origin.append(Lowered(value)).push_back('|');
        curl_free(value);
    }
    return origin;
}

// The header name of a list line: "Name: value", "Name;" or "Name:".
std::string NameOf(std::string_view line) {
    // Without a separator, find_first_of gives npos and substr keeps the whole line.
    const auto end = line.find_first_of(":;");
    std::string_view name = line.substr(0, end);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return Lowered(name);
}

RedirectStep Refused(CURLcode code, std::string error) {
    return RedirectStep{RedirectStep::Kind::Refused, code, std::move(error)};
}

}  // namespace

void RedirectFollower::Start(std::string url, std::string method, long maxRedirects, long timeoutMs) {
    // Fixed by the first URL for the whole chain: a transfer begun on http may move to https and
    // back, one begun on https may not leave it.
    _secureOnly = SchemeOf(url) == "https";
    _url = std::move(url);
    _method = std::move(method);
    _maxRedirects = maxRedirects;
    _redirects = 0;
    // Zero or a negative time-out means no deadline, and the value computed below is then never
    // read.
    _hasDeadline = timeoutMs > 0;
    _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

RedirectStep RedirectFollower::Next(CURL* easy, CURLcode code, curl_slist*& headers) {
    if (code != CURLE_OK)
        return RedirectStep{RedirectStep::Kind::Final, code, {}};
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);  // resolved against this hop's URL
    if (!IsFollowedStatus(status) || location == nullptr)
        return {};
    const std::string next(location);
    const std::string scheme = SchemeOf(next);
    if (scheme != "http" && scheme != "https")
        return Refused(CURLE_UNSUPPORTED_PROTOCOL, "Refused to follow a redirect to another scheme: " + next);
    if (_secureOnly && scheme != "https") {
        return Refused(CURLE_UNSUPPORTED_PROTOCOL,
                       "Refused to follow a redirect from https to plain http: " + next);
    }
    if (_redirects >= _maxRedirects) {
        return Refused(CURLE_TOO_MANY_REDIRECTS,
                       "Maximum (" + std::to_string(_maxRedirects) + ") redirects followed");
    }
    long remainingMs = 0;
    if (_hasDeadline) {
        remainingMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            _deadline - std::chrono::steady_clock::now())
                                            .count());
        if (remainingMs <= 0)
            return Refused(CURLE_OPERATION_TIMEDOUT, "the time-out ran out while following redirects");
    }

    const bool toGet = status == 303 || ((status == 301 || status == 302) && _method == "POST");
    const bool crossOrigin = OriginOf(next) != OriginOf(_url);
    if (toGet || crossOrigin) {
        curl_slist* kept = nullptr;
        for (const curl_slist* line = headers; line != nullptr; line = line->next) {
            const std::string name = NameOf(line->data);
            if (toGet && name.starts_with("content-"))
                continue;
            if (crossOrigin && (name == "authorization" || name == "cookie"))
                continue;
            curl_slist* grown = curl_slist_append(kept, line->data);
            if (grown == nullptr) {
                curl_slist_free_all(kept);
                return Refused(CURLE_OUT_OF_MEMORY, "out of memory while following a redirect");
            }
            kept = grown;
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, kept);
        curl_slist_free_all(headers);
        headers = kept;
    }
    if (toGet) {
        _method = _method == "HEAD" ? "HEAD" : "GET";
        (void)CurlPolicy::ApplyMethod(easy, _method, nullptr);  // no body: no header to decide
    }
    _url = next;
    ++_redirects;
    curl_easy_setopt(easy, CURLOPT_URL, _url.c_str());
    if (_hasDeadline)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, remainingMs);
    return RedirectStep{RedirectStep::Kind::Follow, CURLE_OK, {}};
}

}  // namespace curlsupport
