// One libcurl transfer of the core HTTP client: the easy handle with everything it
// points at (header list, request body, error buffer), the response it collects and the
// promise that reports its end. Configured on the caller's thread, then owned and run by
// the `CurlWorker` thread; freed there before its promise completes.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"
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
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* Easy() const noexcept { return _easy; }
    /// Appends "Name: value" to the request headers ("Name;" for an empty value, which
    /// curl sends as an empty header; "Name:" removes a header curl would add itself).
    void AddHeaderLine(std::string line);
    /// The request body; kept alive by the transfer for curl to read.
    void SetBody(std::vector<uint8_t> body);
    /// Installs the header list (after the last `AddHeaderLine`).
    void ApplyHeaders();

    const async::Promise<CurlOutcome>& Done() const noexcept { return _done; }
    /// The outcome of a finished transfer; the response is moved out.
    CurlOutcome TakeOutcome(CURLcode code);

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    void OnHeaderLine(std::string_view line);

    CURL* _easy = nullptr;
    curl_slist* _headers = nullptr;
    std::vector<uint8_t> _body;
    char _error[CURL_ERROR_SIZE] = {};
    HttpResponseMessage _response;
    async::Promise<CurlOutcome> _done;
};

}  // namespace zelk::core::detail
