/*
 * Builds an HTTP request, hands it to the manager and turns curl's outcome into a result. Setters
 * work until SendWebRequest sets `_started`. Prepare turns the stored fields into a curl easy
 * handle, and Complete or CompleteAborted ends the run through Finish, which frees the handle and
 * then wakes the awaiter. A non-null `_easy` therefore marks a prepared, unfinished request, and
 * Abort relies on that.
 */
#include "platform/engine/web/WebRequest.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/curl/CurlPolicy.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/web/WebRequestManager.h"

namespace engine {

namespace {

constexpr long kMaxRedirects = 32;

char Lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Accepts one or more printable ASCII characters, without spaces or separators. "X-Id" passes; "X
// Id", "X:Id" and an empty name do not.
bool IsToken(std::string_view s) {
    if (s.empty())
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 32 && u < 127 && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
    });
}

bool HasLineBreakOrNul(std::string_view s) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would stop before it. A line break in a value would otherwise begin a new header line.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// These codes concern handling the data rather than reaching the server; Complete reports every
// other curl failure as a ConnectionError.
bool IsProcessingError(CURLcode code) {
    return code == CURLE_WRITE_ERROR || code == CURLE_READ_ERROR || code == CURLE_BAD_CONTENT_ENCODING ||
           code == CURLE_FILESIZE_EXCEEDED;
}

}  // namespace

bool WebHeaderNameLess::operator()(std::string_view a, std::string_view b) const noexcept {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return Create(std::move(url), "GET");
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string_view form,
                                             std::string contentType) {
    auto request = Create(std::move(url), "POST");
    request->SetUploadHandler(
        UploadHandlerRaw{std::vector<uint8_t>(form.begin(), form.end()), std::move(contentType)});
    return request;
}

std::shared_ptr<WebRequest> WebRequest::Put(std::string url, std::vector<uint8_t> body) {
    auto request = Create(std::move(url), "PUT");
    request->SetUploadHandler(UploadHandlerRaw{std::move(body), ""});
    return request;
}

std::shared_ptr<WebRequest> WebRequest::Delete(std::string url) {
    return Create(std::move(url), "DELETE");
}

std::shared_ptr<WebRequest> WebRequest::Create(std::string url, std::string method) {
    if (!IsToken(method))
        throw std::invalid_argument("invalid HTTP method: '" + method + "'");
    // The request must be owned by a shared_ptr, since SendWebRequest calls `shared_from_this`.
    return std::make_shared<WebRequest>(Private{}, std::move(url), std::move(method));
}

WebRequest::WebRequest(Private, std::string url, std::string method)
    : _url(std::move(url)), _method(std::move(method)) {}

// Matters for a request that was prepared but did not reach Finish; otherwise both pointers are
// null and these calls do nothing.
WebRequest::~WebRequest() {
    curl_easy_cleanup(_easy);
    curl_slist_free_all(_headerList);
}

void WebRequest::CheckNotStarted() const {
    if (_started)
        throw std::logic_error("the web request has already been sent");
}

void WebRequest::SetUploadHandler(std::optional<UploadHandlerRaw> handler) {
    CheckNotStarted();
    _upload = std::move(handler);
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    CheckNotStarted();
    if (!IsToken(name))
        throw std::invalid_argument("invalid HTTP header name: '" + name + "'");
    if (HasLineBreakOrNul(value))
        throw std::invalid_argument("invalid value of HTTP header " + name);
    // A name differing just in case replaces the value but keeps the first spelling:
    // "content-type" set after "Content-Type" still goes out as "Content-Type".
    _requestHeaders.insert_or_assign(name, value);
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
    const auto it = _requestHeaders.find(name);
    return it == _requestHeaders.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void WebRequest::SetTimeout(int seconds) {
    CheckNotStarted();
    if (seconds < 0)
        throw std::invalid_argument("the timeout must not be negative");
    _timeoutSeconds = seconds;
}

void WebRequest::SetCaFile(std::string path) {
    CheckNotStarted();
    _caFile = std::move(path);
}

void WebRequest::SetMaxResponseBytes(std::size_t maxBytes) {
    CheckNotStarted();
    _exchange.Body().SetLimit(maxBytes);
}

async::Task<> WebRequest::SendWebRequest() {
    CheckNotStarted();
    // Set before Start, so a request whose start throws still counts as sent and cannot be sent
    // again.
    _started = true;
    auto done = _done.GetTask();
    WebRequestManager::Instance().Start(shared_from_this());
    return done;
}

void WebRequest::Abort() {
    // Covers both idle cases: `_easy` is null before Prepare and again after Finish.
    if (_easy != nullptr && !IsDone())
        WebRequestManager::Instance().Cancel(*this);
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    const auto it = _responseHeaders.find(name);
    return it == _responseHeaders.end() ? std::nullopt : std::optional<std::string>(it->second);
}

float WebRequest::UploadProgress() const noexcept {
    // Also keeps an empty body from dividing by zero below.
    if (!_upload || _upload->Data.empty())
        return IsDone() ? 1.0f : 0.0f;
    return std::min(1.0f, static_cast<float>(_uploaded) / static_cast<float>(_upload->Data.size()));
}

// Sets up the handle for the first hop. If it throws partway, the handle and header list stay in
// the members and the destructor frees them.
CURL* WebRequest::Prepare() {
    _easy = curl_easy_init();
    if (_easy == nullptr)
        throw std::bad_alloc();
    curl_easy_setopt(_easy, CURLOPT_URL, _url.c_str());
    // The raw pointer lets code holding just the curl handle find its request, so the request must
    // outlive the transfer.
    curl_easy_setopt(_easy, CURLOPT_PRIVATE, this);
    _exchange.Attach(_easy);
    curl_easy_setopt(_easy, CURLOPT_XFERINFOFUNCTION, &WebRequest::OnProgress);
    curl_easy_setopt(_easy, CURLOPT_XFERINFODATA, this);
    // Curl leaves the progress callback uncalled unless this is switched to 0.
    curl_easy_setopt(_easy, CURLOPT_NOPROGRESS, 0L);
    curlsupport::CurlPolicy::ApplyTransferPolicy(_easy, _caFile);
    const long timeoutMs = static_cast<long>(_timeoutSeconds) * 1000L;
    if (timeoutMs > 0)
        curl_easy_setopt(_easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    const bool sendsBody =
        curlsupport::CurlPolicy::ApplyMethod(_easy, _method, _upload ? &_upload->Data : nullptr);
    // The redirect state starts from the original URL and method, with the time-out in
    // milliseconds: 5 seconds arrive as 5000.
    _exchange.Redirects().Start(_url, _method, kMaxRedirects, timeoutMs);

    auto append = [this](const std::string& line) {
        // On failure curl returns null and leaves the old list intact, so `_headerList` is
        // replaced after the check and stays freeable.
        curl_slist* next = curl_slist_append(_headerList, line.c_str());
        if (next == nullptr)
            throw std::bad_alloc();
        _headerList = next;
    };
    // Curl sends "Name;" as a header with an empty value, whereas "Name:" would remove that
    // header.
    for (const auto& [name, value] : _requestHeaders)
        append(value.empty() ? name + ";" : name + ": " + value);
    if (sendsBody) {
        // The body goes out exactly as described: no form Content-Type of curl's own and
        // no wait for "100 Continue".
        if (!_requestHeaders.contains("Content-Type")) {
            const std::string type = _upload ? _upload->ContentType : std::string();
            // A name with nothing after the colon tells curl to leave that header out.
            append(type.empty() ? "Content-Type:" : "Content-Type: " + type);
        }
        append("Expect:");
    }
    // Curl keeps the pointer without copying the list, so the list has to live as long as the
    // transfer.
    curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headerList);
    return _easy;
}

// Must read everything it needs from the handle before Finish frees it.
void WebRequest::Complete(CURLcode code) {
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &_responseCode);
    const curlsupport::ResponseHead& head = _exchange.Head();
    for (const curlsupport::ResponseHead::Field& field : head.Fields()) {
        auto [it, inserted] = _responseHeaders.try_emplace(field.Name, field.Value);
        // Repeated fields join in order of arrival: "a" then "b" becomes "a, b".
        if (!inserted)
            it->second.append(", ").append(field.Value);
    }
    // A 404 arrives with CURLE_OK, since the transfer itself worked, so the status is checked as
    // well.
    if (code == CURLE_OK && _responseCode < 400) {
        Finish(WebRequestResult::Success, {});
        return;
    }
    std::string error;
    WebRequestResult result = WebRequestResult::ProtocolError;
    if (code == CURLE_OK) {
        error = head.StatusLine().empty() ? "HTTP " + std::to_string(_responseCode) : head.StatusLine();
    } else {
        result = IsProcessingError(code) ? WebRequestResult::DataProcessingError
                                         : WebRequestResult::ConnectionError;
        error = _exchange.Error(code);
    }
    // Every failed attempt names its transport outcome in the engine log, whatever the
    // caller makes of the (then empty) body. A plain record: whether the failure matters
    // is the caller's to say (its own warning may quote `Error()`).
    Debug::Log(fmt::format("Web request {} {} failed: {} (status {})", _method,
                           curlsupport::CurlPolicy::UrlForLog(_url), error, _responseCode));
    Finish(result, std::move(error));
}

// Skips Complete, so the response code stays 0, the headers stay empty and no failure is logged.
void WebRequest::CompleteAborted() {
    Finish(WebRequestResult::ConnectionError, "Request aborted");
}

// The curl handle is gone before the awaiter resumes: a finished request holds no
// connection or socket.
void WebRequest::Finish(WebRequestResult result, std::string error) {
    curl_easy_cleanup(_easy);
    _easy = nullptr;
    curl_slist_free_all(_headerList);
    _headerList = nullptr;
    _result = result;
    _error = std::move(error);
    // The resumed awaiter may drop the last reference to this request, so the promise is copied to
    // the stack and no member is touched after SetResult. The result and error are stored first
    // because the awaiter may read them at once.
    const auto done = _done;
    done.SetResult();
}

int WebRequest::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    // Each redirect hop counts its upload from 0 again: progress never goes back.
    auto& uploaded = static_cast<WebRequest*>(self)->_uploaded;
    // If the first hop sent 500 bytes and the next restarts at 0, the count stays at 500 until the
    // new hop passes it.
    uploaded = std::max(uploaded, static_cast<uint64_t>(ulnow));
    // A non-zero return would make curl abort the transfer.
    return 0;
}

}  // namespace engine
