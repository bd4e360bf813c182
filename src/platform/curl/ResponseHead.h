// `ResponseHead`: the one reader of a response's head (status line and header fields) for
// every HTTP path, and the rule that says when a finished transfer is a complete answer.
//
// libcurl ends a transfer whose connection closed inside the response headers with
// CURLE_OK, as if an empty answer had arrived (status 200 when the status line got
// through). A head is complete only once its blank line arrived; `IsCompleteAnswer` asks
// for that, and a path that sees it false fails the request with `kCutHeadError`.
//
//   curlsupport::ResponseHead head;
//   head.Attach(easy);                         // or call OnLine from your own header function
//   ... curl_easy_perform / the multi handle ends the transfer with `code` ...
//   if (!curlsupport::IsCompleteAnswer(code, head)) Fail(curlsupport::kCutHeadError);
//
// Every response of a transfer (an interim 1xx, each redirect, the final one) opens with a
// status line, which starts the head over: what it holds is the last response's. Lines
// after the blank line (chunked trailers, which curl hands to the same function) are not
// header fields and change nothing.
//
// Used by the thread that runs the transfer; the object must outlive the transfer when
// attached (its address is given to curl).
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace curlsupport {

/// The error text of a transfer whose connection closed inside the response headers.
inline constexpr const char* kCutHeadError = "the connection closed inside the response headers";

/// The head of the last response of a transfer, read line by line as curl delivers it.
/// Thread affinity: the thread running the transfer; must outlive an attached transfer.
class ResponseHead {
public:
    /// One header field as received, name and value trimmed of white space.
    struct Field {
        std::string Name;   ///< The field name as sent (case kept).
        std::string Value;  ///< The value; folded continuation lines joined with a space.
    };

    /// Makes this object `easy`'s header function (CURLOPT_HEADERFUNCTION and HEADERDATA).
    void Attach(CURL* easy);
    /// Takes one header line with its line end, as curl's header function receives it.
    void OnLine(std::string_view line);
    /// Forgets everything, as before the first line.
    void Reset();

    /// True once a status line ("HTTP/1.1 200 OK", "HTTP/2 204") of this response arrived.
    [[nodiscard]] bool StatusLineSeen() const noexcept { return _statusSeen; }
    /// True once the blank line ending the head arrived after the status line.
    [[nodiscard]] bool Complete() const noexcept { return _complete; }
    /// The status line's code, 0 before one arrived or when it holds none.
    int StatusCode() const noexcept { return _statusCode; }
    /// The status line without its line end ("HTTP/1.1 404 Not Found"); "" before one.
    const std::string& StatusLine() const noexcept { return _statusLine; }
    /// The status line's text after the code ("Not Found"); may be empty.
    const std::string& ReasonPhrase() const noexcept { return _reason; }
    /// The header fields of the last response, in the order received.
    const std::vector<Field>& Fields() const noexcept { return _fields; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);

    bool _statusSeen = false;
    bool _complete = false;
    int _statusCode = 0;
    std::string _statusLine;
    std::string _reason;
    std::vector<Field> _fields;
};

/// The one completion rule: a transfer that curl ended with `code` delivered a complete
/// answer only when `code` is CURLE_OK and the answer's head is complete (its status line
/// and its blank line arrived). False for a connection cut inside the headers, which curl
/// reports as CURLE_OK.
[[nodiscard]] bool IsCompleteAnswer(CURLcode code, const ResponseHead& head) noexcept;

}  // namespace curlsupport
