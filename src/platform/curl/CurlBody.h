// `ResponseBody`: where a libcurl transfer of either HTTP stack collects the response
// body, under a limit counted after content decoding (curl hands the write function
// decoded bytes, so a small compressed answer that inflates past the limit is caught
// too). Over the limit the transfer ends with CURLE_WRITE_ERROR, the bytes received so
// far are freed and `LimitError` says why.
//
//   curlsupport::ResponseBody body;       // CurlPolicy::kDefaultMaxResponseBytes
//   body.SetLimit(1 << 20);
//   body.Attach(easy);
//   ... transfer ends with CURLE_WRITE_ERROR ...
//   if (body.Exceeded()) Fail(body.LimitError());
//
// Used by the thread that runs the transfer; the object must outlive the transfer.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/curl/CurlPolicy.h"

namespace curlsupport {

/// The body of one transfer's response, collected through curl's write function and capped at `Limit()` bytes
/// after content decoding. Used by the thread running the transfer; must outlive it.
class ResponseBody {
public:
    ResponseBody() = default;
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;

    /// The largest body kept, in bytes after decoding; a longer one fails the transfer.
    void SetLimit(std::size_t maxBytes) noexcept { _limit = maxBytes; }
    /// The current cap in bytes (CurlPolicy::kDefaultMaxResponseBytes until `SetLimit`).
    std::size_t Limit() const noexcept { return _limit; }

    /// Makes this object the write function of `easy`.
    void Attach(CURL* easy);
    /// Forgets what was received (a redirect's body) and frees its memory.
    void Clear() noexcept;

    /// True once a transfer was stopped for going over the limit.
    [[nodiscard]] bool Exceeded() const noexcept { return _exceeded; }
    /// "the response body is larger than the limit of N bytes".
    std::string LimitError() const;

    /// The bytes received so far (empty after `Clear`, after `Take` and after a transfer stopped for the
    /// limit).
    const std::vector<uint8_t>& Bytes() const noexcept { return _bytes; }
    /// Moves the received bytes out, leaving this body empty; call it once the transfer is over.
    [[nodiscard]] std::vector<uint8_t> Take() noexcept { return std::move(_bytes); }

private:
    static size_t OnData(char* data, size_t size, size_t count, void* self);
    bool Append(const char* data, std::size_t length);

    std::vector<uint8_t> _bytes;
    std::size_t _limit = CurlPolicy::kDefaultMaxResponseBytes;
    bool _exceeded = false;
};

}  // namespace curlsupport
