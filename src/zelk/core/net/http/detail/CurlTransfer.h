// One libcurl transfer of the core HTTP client: the easy handle with everything it
// points at (header list, request body, error buffer), the response it collects (its
// body under a size limit), the redirects it follows and the promise that reports its
// end. Configured on the caller's thread, then owned and run by the `CurlWorker` thread;
// freed there before its promise completes.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/Task.h"
#include "platform/curl/CurlExchange.h"
#include "zelk/core/net/http/HttpResponseMessage.h"

namespace zelk::core::detail {

/// How a transfer ended: curl's code and error text, and what was received (status 0
/// when no response arrived).
struct CurlOutcome {
    CURLcode Code = CURLE_OK;
    std::string Error;
    HttpResponseMessage Response;
};

class CurlTransfer {
public:
    /// Runs on `easy` (a handle in curl's default state, such as one from
    /// `CurlWorker::TakeEasy`; null: a new one), owning it until `ReleaseEasy`.
    explicit CurlTransfer(CURL* easy = nullptr);
    /// Frees the easy handle unless `ReleaseEasy` took it.
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* Easy() const noexcept { return _easy; }
    /// Gives up the easy handle (off every multi handle, its outcome taken) for another
    /// transfer to reuse; it still points at this transfer until it is reset.
    CURL* ReleaseEasy() noexcept { return std::exchange(_easy, nullptr); }
    /// Appends "Name: value" to the request headers ("Name;" for an empty value, which
    /// curl sends as an empty header; "Name:" removes a header curl would add itself).
    void AddHeaderLine(const std::string& line);
    /// The request method and body (nullopt for none), kept alive by the transfer for
    /// curl to read. Returns whether a body goes out (`CurlPolicy::ApplyMethod`).
    [[nodiscard]] bool SetMethod(const std::string& method, std::optional<std::vector<uint8_t>> body);
    /// Installs the header list (after the last `AddHeaderLine`).
    void ApplyHeaders();
    /// The largest response body kept, after decoding (see `curlsupport::ResponseBody`).
    void SetMaxResponseBytes(std::size_t maxBytes) noexcept { _exchange.Body().SetLimit(maxBytes); }
    /// Where the transfer's redirects are decided; `Start` it once the request is set.
    curlsupport::RedirectFollower& Redirects() noexcept { return _exchange.Redirects(); }

    /// Worker thread, when curl ended a hop with `code`: true when the handle is set up
    /// for a redirect and must run again; false when the transfer is over, `code` then
    /// being its outcome (a refused redirect turns CURLE_OK into the refusal's code).
    [[nodiscard]] bool RunNextHopOn(CURLM* multi, CURLcode& code) {
        return _exchange.RunNextHopOn(multi, _easy, code, _headers);
    }

    const async::Promise<CurlOutcome>& Done() const noexcept { return _done; }
    /// The outcome of a finished transfer: the final response's status, head (its fields
    /// and reason phrase, read by `curlsupport::ResponseHead`) and body, moved out.
    CurlOutcome TakeOutcome(CURLcode code);

private:
    CURL* _easy = nullptr;
    curl_slist* _headers = nullptr;
    std::optional<std::vector<uint8_t>> _body;
    curlsupport::CurlExchange _exchange;
    async::Promise<CurlOutcome> _done;
};

}  // namespace zelk::core::detail
