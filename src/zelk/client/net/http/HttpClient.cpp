#include "zelk/client/net/http/HttpClient.h"

#include <stdexcept>

#include "zelk/client/net/http/HttpResult.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::client::net {

using core::HttpResultPtr;

namespace {

void SetHeaders(engine::WebRequest& request, const core::HttpHeaderMap& headers) {
    for (const auto& [name, values] : headers) {
        for (const auto& value : values)
            request.SetRequestHeader(name, value);
    }
}

}  // namespace

async::Task<HttpResultPtr> HttpClient::GetAsync(std::string url, core::HttpArgs args, int timeout) {
    // Send is static and receives the limit by value, so a running request does not use this
    // client object and a later change of the limit does not reach it.
    return Send(engine::WebRequest::Get(core::HttpQuery::AppendToUrl(url, args)), timeout, _maxResponseBytes);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::string data, int timeout) {
    return PostDataAsync(std::move(url), core::StringUtils::StringToBytes(data), std::string(), timeout);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                     int timeout) {
    return PostDataAsync(std::move(url), std::move(data), std::string(), timeout);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::string data,
                                                     std::string contentType, int timeout) {
    return PostDataAsync(std::move(url), core::StringUtils::StringToBytes(data), std::move(contentType),
                         timeout);
}

async::Task<HttpResultPtr> HttpClient::PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                     std::string contentType, int timeout) {
    auto request = engine::WebRequest::Post(std::move(url), "", contentType);
    // The body travels only in the upload handler; Post got an empty one. The content type may be
    // moved here because Post has already read it.
    request->SetUploadHandler(engine::UploadHandlerRaw{std::move(data), std::move(contentType)});
    return Send(std::move(request), timeout, _maxResponseBytes);
}

async::Task<HttpResultPtr> HttpClient::Request(core::HttpRequestMessage request, int timeout) {
    // This method is not a coroutine, so the message is converted during the call. The handlers
    // turn a conversion error into a failed task, which the caller meets when awaiting instead of
    // at the call itself.
    try {
        return Send(ToWebRequest(request), timeout, _maxResponseBytes);
    } catch (const std::invalid_argument& e) {
        return async::FromException<HttpResultPtr>(
            std::make_exception_ptr(core::ArgumentException(e.what())));
    } catch (...) {
        return async::FromException<HttpResultPtr>(std::current_exception());
    }
}

std::shared_ptr<engine::WebRequest> HttpClient::ToWebRequest(core::HttpRequestMessage& message) {
    const std::string& method = message.Method;
    const auto& uri = message.RequestUri;
    auto& content = message.Content;
    // Checked ahead of the branches because the POST and PUT ones dereference the content. GET and
    // DELETE may come without any.
    if ((method == "POST" || method == "PUT") && !content) {
        throw core::ArgumentException("A " + method + " request message must carry content.");
    }
    std::shared_ptr<engine::WebRequest> request;
    if (method == "POST") {
        const std::string mediaType = content->MediaType().value_or("");
        request = engine::WebRequest::Post(uri, "", mediaType);
        // Moving the data empties the caller's message, so its body can be converted only once.
        request->SetUploadHandler(engine::UploadHandlerRaw{std::move(content->Data), mediaType});
    } else if (method == "PUT") {
        request = engine::WebRequest::Put(uri, std::move(content->Data));
    } else if (method == "DELETE") {
        request = engine::WebRequest::Delete(uri);
    } else if (method == "GET") {
        request = engine::WebRequest::Get(uri);
    } else {
        // Method names are compared exactly, so "get" in lower case ends up here too.
        throw core::NotSupportedException("Invalid Request Method");
    }
    if (content) {
        if (auto mediaType = content->MediaType())
            request->SetRequestHeader("Content-Type", *mediaType);
    }
    // Content headers are applied after the message's own, and both after the media type, so for a
    // name present in several places the content's value is set last.
    SetHeaders(*request, message.Headers);
    if (content)
        SetHeaders(*request, content->Headers);
    return request;
}

// A negative timeout is handled as the core client handles it: logged, nothing sent, a
// result with status 500.
async::Task<HttpResultPtr> HttpClient::Send(std::shared_ptr<engine::WebRequest> request, int timeout,
                                            std::size_t maxResponseBytes) {
    if (timeout < 0) {
        const core::ArgumentOutOfRangeException refused("The timeout must not be negative (" +
                                                        std::to_string(timeout) + " s).");
        core::Log::Exception(refused);
        co_return std::make_shared<HttpResult>(nullptr, refused.what());
    }
    request->SetTimeout(timeout);
    request->SetCaFile(core::BuildSettings::Get("HttpCaFile"));
    request->SetMaxResponseBytes(maxResponseBytes);
    co_await request->SendWebRequest();
    co_return std::make_shared<HttpResult>(std::move(request));
}

}  // namespace zelk::client::net
