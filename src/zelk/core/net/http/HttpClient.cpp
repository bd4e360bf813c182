/*
 * Turns the GET, POST and general request calls into one HttpRequestMessage each and sends it
 * through a shared CurlClient. The public methods are plain functions that return the task of a
 * static coroutine: POSTs pass through PostBytes, which builds the content, and every request ends
 * in Send. Send converts both answers and std::exception failures into an HttpResult, logging what
 * went wrong.
 */
#include "zelk/core/net/http/HttpClient.h"

#include "platform/curl/CurlPolicy.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/http/HttpResult.h"
#include "zelk/core/net/http/detail/CurlClient.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

// make_shared needs the complete CurlClient, which the header only forward-declares.
HttpClient::HttpClient() : _httpClient(std::make_shared<detail::CurlClient>()) {}
HttpClient::~HttpClient() = default;

async::Task<HttpResultPtr> HttpClient::GetAsync(std::string url, HttpArgs args, int timeout) {
    return Send(_httpClient, HttpRequestMessage("GET", HttpQuery::AppendToUrl(url, args)), timeout);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::string data, int timeout) {
    // Converting to bytes selects the vector overload; passing the string on would call this same
    // method again.
    return PostDataAsync(std::move(url), StringUtils::StringToBytes(data), timeout);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                     int timeout) {
    // The empty content type means that no Content-Type header is set.
    return PostBytes(_httpClient, std::move(url), std::move(data), {}, timeout);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::string data,
                                                     std::string contentType, int timeout) {
    return PostDataAsync(std::move(url), StringUtils::StringToBytes(data), std::move(contentType), timeout);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                     std::string contentType, int timeout) {
    return PostBytes(_httpClient, std::move(url), std::move(data), std::move(contentType), timeout);
}

async::Task<HttpResultPtr> HttpClient::Request(HttpRequestMessage request, int timeout) {
    return Send(_httpClient, std::move(request), timeout);
}

void HttpClient::SetMaxResponseBytes(std::size_t maxBytes) noexcept {
    _httpClient->SetMaxResponseBytes(maxBytes);
}

std::size_t HttpClient::MaxResponseBytes() const noexcept {
    return _httpClient->MaxResponseBytes();
}

// The content type is checked inside the coroutine, so a malformed one is logged and
// ends as a failed result like any other failure.
async::Task<HttpResultPtr> HttpClient::PostBytes(std::shared_ptr<detail::CurlClient> client, std::string url,
                                                 std::vector<uint8_t> data, std::string contentType,
                                                 int timeout) {
    // The client arrives as a shared_ptr by value, so the coroutine keeps it alive even if the
    // HttpClient is destroyed before the task ends.
    HttpRequestMessage message("POST", std::move(url));
    try {
        message.Content = HttpContent(std::move(data), contentType);
    } catch (const std::exception& e) {
        Log::Exception(e);
        // Nothing has been sent at this point; the null response marks the failure and the
        // exception text becomes its error.
        co_return std::make_shared<HttpResult>(nullptr, e.what());
    }
    co_return co_await Send(std::move(client), std::move(message), timeout);
}

async::Task<HttpResultPtr> HttpClient::Send(std::shared_ptr<detail::CurlClient> client,
                                            HttpRequestMessage message, int timeout) {
    std::shared_ptr<HttpResponseMessage> response;
    std::string error;
    // Built before the message is moved into SendAsync, since the warning below still needs its
    // method and URL.
    const std::string what = message.Method + " " + curlsupport::CurlPolicy::UrlForLog(message.RequestUri);
    try {
        // The timeout is stored on the shared client, not in the message, so overlapping requests
        // would overwrite each other's value.
        client->SetTimeout(timeout);
        response = std::make_shared<HttpResponseMessage>(co_await client->SendAsync(std::move(message)));
    } catch (const std::exception& e) {
        Log::Exception(e);  // its text names the transport's error
        error = e.what();
    }
    // Must be read before the move below, which leaves response null. A 404 gives true and gets
    // the warning; a refused connection gives false, as the catch has already logged it.
    const bool answered = response != nullptr;
    auto result = std::make_shared<HttpResult>(std::move(response), std::move(error));
    if (answered && !result->IsSuccess())  // an error status: no exception said so
        Log::Warning(what + " failed: " + result->Error());
    co_return result;
}

}  // namespace zelk::core
