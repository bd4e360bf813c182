// `WebRequest`: one HTTP request of the engine (GET, POST, PUT, DELETE or any other
// method), with request headers, an optional raw upload body, a time-out, and once done
// its response code, headers, text and bytes, result state and error text. Transfers run
// on the engine's one libcurl multi handle (`WebRequestManager`), advanced once per
// frame; TLS peer and host verification are always on.
//
// A POST, PUT or PATCH without an upload body sends an empty body. Redirects are followed
// by the rules of `curlsupport::RedirectFollower`: a 303 continues as a GET without a
// body, a 301 or 302 turns a POST into a GET without a body, a 307 or 308 keeps method
// and body, and a request that starts on https never follows a redirect to plain http
// (ConnectionError, the error text says so). The response body is kept in memory up to
// `MaxResponseBytes` (64 MiB unless set), counted after content decoding; a longer one
// ends the request as a DataProcessingError and its bytes are freed. A connection that
// closes inside the response headers ends it as a ConnectionError with the error
// `curlsupport::kCutHeadError` (libcurl alone would report an empty success). Every
// request that ends other than in success or an abort leaves a record in the engine log
// ("Web request GET https://host/path failed: Couldn't connect to server (status 0)"; the
// URL without its query), whatever the caller does with the result.
//
//   auto request = engine::WebRequest::Post(url, "", "application/json");
//   request->SetUploadHandler(engine::UploadHandlerRaw{bytes, "application/json"});
//   request->SetTimeout(5);
//   co_await request->SendWebRequest();          // completes during a later frame
//   if (request->Result() == engine::WebRequestResult::Success) Use(request->Text());
//
// Thread affinity: main thread only. Completion (the task of `SendWebRequest`) is
// delivered on the main thread, inside the frame loop's pump. The manager keeps a request
// alive while it runs, so the caller may drop its reference meanwhile.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"
#include "platform/curl/CurlExchange.h"
#include "platform/engine/web/UploadHandlerRaw.h"

namespace engine {

enum class WebRequestResult : int {
    InProgress = 0,
    Success = 1,
    /// No response: refused, unresolved, timed out, TLS failure, aborted.
    ConnectionError = 2,
    /// The server answered with a status of 400 or above.
    ProtocolError = 3,
    /// The response arrived but could not be processed (for example a bad encoding).
    DataProcessingError = 4,
};

/// Header names compared without regard to ASCII case.
struct WebHeaderNameLess {
    using is_transparent = void;  ///< Lets the map look names up by std::string_view.
    /// True when `a` sorts before `b`, comparing ASCII letters without case.
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};
using WebHeaderMap = std::map<std::string, std::string, WebHeaderNameLess>;

class WebRequestManager;

class WebRequest : public std::enable_shared_from_this<WebRequest> {
    struct Private {};

public:
    /// A GET of `url`, not yet sent.
    static std::shared_ptr<WebRequest> Get(std::string url);
    /// POST of the UTF-8 text `form` under `contentType` ("" for none).
    static std::shared_ptr<WebRequest> Post(std::string url, std::string_view form, std::string contentType);
    /// A PUT of `body` to `url` without a content type, not yet sent.
    static std::shared_ptr<WebRequest> Put(std::string url, std::vector<uint8_t> body);
    /// A DELETE of `url`, not yet sent.
    static std::shared_ptr<WebRequest> Delete(std::string url);
    /// Any method; `method` must be an HTTP token (std::invalid_argument otherwise).
    static std::shared_ptr<WebRequest> Create(std::string url, std::string method);

    /// For the factory functions only (`Private` cannot be named outside); use `Get`, `Post`, `Put`, `Delete`
    /// or `Create`.
    WebRequest(Private, std::string url, std::string method);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    /// The URL the request was made with (not the one a redirect led to).
    const std::string& Url() const noexcept { return _url; }
    /// The method the request was made with.
    const std::string& Method() const noexcept { return _method; }

    // Set-up, before `SendWebRequest` (std::logic_error afterwards).

    /// Replaces the upload body; nullopt removes it.
    void SetUploadHandler(std::optional<UploadHandlerRaw> handler);
    /// The upload body, or nullopt for none.
    const std::optional<UploadHandlerRaw>& UploadHandler() const noexcept { return _upload; }
    /// Sets (replaces) a request header. A "Content-Type" header wins over the upload
    /// body's content type. Names must be HTTP tokens and values free of CR, LF and NUL
    /// (std::invalid_argument otherwise).
    void SetRequestHeader(const std::string& name, const std::string& value);
    /// The value of request header `name` (any case), or nullopt when it is not set.
    std::optional<std::string> GetRequestHeader(std::string_view name) const;
    /// Whole seconds for the whole exchange; 0 (the default) means no limit.
    void SetTimeout(int seconds);
    /// The time-out in whole seconds; 0 means none.
    int Timeout() const noexcept { return _timeoutSeconds; }
    /// An extra CA file (PEM) to trust for this request; "" for the system's only.
    void SetCaFile(std::string path);
    /// The largest response body kept, in bytes after content decoding; a longer one
    /// ends the request as a DataProcessingError with the error "the response body is
    /// larger than the limit of N bytes" and an empty body.
    void SetMaxResponseBytes(std::size_t maxBytes);
    /// The largest response body kept, in bytes after content decoding.
    std::size_t MaxResponseBytes() const noexcept { return _exchange.Body().Limit(); }

    /// Starts the transfer; the task completes when it is done (success or not). Once
    /// per request (std::logic_error on a second call).
    [[nodiscard]] async::Task<> SendWebRequest();
    /// Ends a running transfer at once: ConnectionError "Request aborted". No effect on
    /// a request that is not running.
    void Abort();

    // Outcome.

    /// True once the request finished, whatever its result.
    bool IsDone() const noexcept { return _result != WebRequestResult::InProgress; }
    /// InProgress until done, then how the request ended.
    WebRequestResult Result() const noexcept { return _result; }
    /// The response's status code, 0 when nothing was received.
    long ResponseCode() const noexcept { return _responseCode; }
    /// "" on success; curl's description of a connection or processing error; the
    /// status line ("HTTP/1.1 404 Not Found") of a protocol error.
    const std::string& Error() const noexcept { return _error; }
    /// The downloaded body as text (UTF-8, as received) and as bytes.
    std::string Text() const { return std::string(Bytes().begin(), Bytes().end()); }
    /// The downloaded body's bytes, empty until done and after a body over the limit.
    const std::vector<uint8_t>& Bytes() const noexcept { return _exchange.Body().Bytes(); }
    /// The final response's headers (once done); repeated names joined with ", ".
    const WebHeaderMap& ResponseHeaders() const noexcept { return _responseHeaders; }
    /// The final response's header `name` (any case), or nullopt when it was not received.
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    /// 0..1: the share of the upload body sent; 1 once done when there is no body.
    float UploadProgress() const noexcept;
    /// Upload body bytes sent so far.
    uint64_t UploadedBytes() const noexcept { return _uploaded; }

private:
    friend class WebRequestManager;

    CURL* Prepare();
    /// After curl ended a hop with `code`: true when the handle is set up for a redirect
    /// and must run again; false when the request is over with `code` (a refused
    /// redirect turns CURLE_OK into the refusal's code).
    [[nodiscard]] bool RunNextHopOn(CURLM* multi, CURLcode& code) {
        return _exchange.RunNextHopOn(multi, _easy, code, _headerList);
    }
    void Complete(CURLcode code);
    void CompleteAborted();
    void Finish(WebRequestResult result, std::string error);
    void CheckNotStarted() const;
    static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow);

    std::string _url;
    std::string _method;
    std::optional<UploadHandlerRaw> _upload;
    WebHeaderMap _requestHeaders;
    int _timeoutSeconds = 0;
    std::string _caFile;

    bool _started = false;
    CURL* _easy = nullptr;
    curl_slist* _headerList = nullptr;
    async::Promise<> _done;

    WebRequestResult _result = WebRequestResult::InProgress;
    long _responseCode = 0;
    std::string _error;
    curlsupport::CurlExchange _exchange;
    WebHeaderMap _responseHeaders;
    uint64_t _uploaded = 0;
};

}  // namespace engine
