#include "zelk/core/net/http/detail/CurlClient.h"

#include <memory>

#include "platform/curl/CurlPolicy.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/net/http/detail/CurlWorker.h"
#include "zelk/core/net/http/detail/MediaType.h"

namespace zelk::core::detail {

namespace {

constexpr long kMaxRedirects = 50;

bool HasLineBreakOrNul(std::string_view s) {
    // The explicit length 3 keeps the NUL in the search set; a view built from the bare literal
    // would end before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

void AddHeaders(CurlTransfer& transfer, const HttpHeaderMap& headers) {
    for (const auto& [name, values] : headers) {
        if (!IsToken(name))
            throw ArgumentException("Invalid HTTP header name: '" + name + "'");
        for (const auto& value : values) {
            if (HasLineBreakOrNul(value))
                throw ArgumentException("Invalid value of HTTP header " + name);
            std::string line = name;
            line += value.empty() ? ";" : ": ";
            line += value;
            transfer.AddHeaderLine(line);
        }
    }
}

std::unique_ptr<CurlTransfer> Prepare(HttpRequestMessage& message, int timeoutSeconds,
                                      std::size_t maxResponseBytes, CurlWorker& worker) {
    if (!IsToken(message.Method))
        throw ArgumentException("Invalid HTTP method: '" + message.Method + "'");
    if (HasLineBreakOrNul(message.RequestUri) || message.RequestUri.empty()) {
        throw ArgumentException("Invalid request URI: '" + message.RequestUri + "'");
    }
    auto transfer = std::make_unique<CurlTransfer>(worker.TakeEasy());
    CURL* easy = transfer->Easy();
    const long timeoutMs = static_cast<long>(timeoutSeconds) * 1000L;
    curl_easy_setopt(easy, CURLOPT_URL, message.RequestUri.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curlsupport::CurlPolicy::ApplyTransferPolicy(easy, BuildSettings::Get("HttpCaFile"));
    transfer->SetMaxResponseBytes(maxResponseBytes);

    auto& content = message.Content;
    AddHeaders(*transfer, message.Headers);
    if (content)
        AddHeaders(*transfer, content->Headers);
    const bool hasContentType =
        (content && content->ContentType()) || message.Headers.contains("Content-Type");
    // Moves the bytes out of the message, so `content->Data` must not be read after this.
    const bool sendsBody =
        transfer->SetMethod(message.Method, content ? std::optional(std::move(content->Data)) : std::nullopt);
    if (sendsBody) {
        // curl would add a form Content-Type of its own and, for large bodies, wait for
        // "100 Continue": a body goes out exactly as the caller described it.
        if (!hasContentType)
            transfer->AddHeaderLine("Content-Type:");
        transfer->AddHeaderLine("Expect:");
    }
    // Must follow the last `AddHeaderLine`: curl gets the list head as it is now, which is null
    // until a first line has been added.
    transfer->ApplyHeaders();
    transfer->Redirects().Start(message.RequestUri, message.Method, kMaxRedirects, timeoutMs);
    return transfer;
}

}  // namespace

void CurlClient::SetMaxResponseBytes(std::size_t maxBytes) noexcept {
    _maxResponseBytes.store(maxBytes);
}

void CurlClient::SetTimeout(int seconds) {
    // libcurl reads a timeout of 0 as no limit at all. A refused value leaves the previous one in
    // force.
    if (seconds <= 0)
        throw ArgumentOutOfRangeException("The timeout must be a positive number of seconds.");
    _timeoutSeconds.store(seconds);
}

async::Task<HttpResponseMessage> CurlClient::SendAsync(HttpRequestMessage message) {
    const int timeout = _timeoutSeconds.load();
    const std::string what = message.Method + " " + message.RequestUri;
    CurlWorker& worker = CurlWorker::Instance();
    // A message refused by `Prepare` throws inside the coroutine, so the caller sees it through
    // the task and nothing is sent.
    auto transfer = Prepare(message, timeout, _maxResponseBytes.load(), worker);
    CurlOutcome outcome = co_await worker.Run(std::move(transfer));
    // Tested ahead of the general check below, which would also match a time-out and report it as
    // IOException.
    if (outcome.Code == CURLE_OPERATION_TIMEDOUT) {
        throw TimeoutException(what + " timed out after " + std::to_string(timeout) + " s: " + outcome.Error);
    }
    if (outcome.Code != CURLE_OK)
        throw IOException(what + " failed: " + outcome.Error);
    co_return std::move(outcome.Response);
}

}  // namespace zelk::core::detail
