/*
 * Turns static calls into requests on one-off clients, and encodes, signs and decodes gateway
 * traffic. A gateway call runs inside out: the parameters are signed and encoded first, the bytes
 * are posted through `WithClient`, and `ReadJson` or `ReadBytes` then waits for the result and
 * reads its body. `Guard` wraps the encoding step, so what it throws arrives through the returned
 * task. The factory and the serializer are shared by the whole process.
 */
#include "zelk/core/net/http/HttpUtils.h"

#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/net/http/HttpClientFactory.h"
#include "zelk/core/utils/CodecUtils.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core {

// The qualified name is needed: in the scope of `HttpUtils`, plain `HttpClientFactory` means this
// member, not the class.
std::shared_ptr<IHttpClientFactory> HttpUtils::HttpClientFactory =
    std::make_shared<::zelk::core::HttpClientFactory>();
JsonSerializer HttpUtils::_jsonSerializer;

namespace {

std::string Salt() {
    auto salt = BuildSettings::Find("GatewaySalt");
    if (!salt || salt->empty())
        throw InvalidOperationException("The build setting GatewaySalt is not set.");
    return *std::move(salt);
}

std::string Dump(const nlohmann::ordered_json& json) {
    try {
        // `dump` throws on a string that is not valid UTF-8; callers see a FormatException instead
        // of the library's own type.
        return json.dump();
    } catch (const nlohmann::ordered_json::exception& e) {
        throw FormatException(e.what());
    }
}

template <class Args>
void Sign(Args& args) {
    args["Time"] = TimeUtils::Now();
    // The right side of the assignment runs first, so the signature covers the "Time" set above
    // but not itself. On a reused object the previous "Sign" is still a member at that point and
    // enters the new signature.
    args["Sign"] = CodecUtils::Sign(args, Salt());
}

}  // namespace

std::shared_ptr<IHttpClient> HttpUtils::CreateHttpClient() {
    return HttpClientFactory->CreateHttpClient();
}

// `client` is not used in the body, but as a by-value coroutine parameter it lives in the
// coroutine's frame, which holds it until `request` has finished.
async::Task<HttpResultPtr> HttpUtils::Keep(std::shared_ptr<IHttpClient> client,
                                           async::Task<HttpResultPtr> request) {
    co_return co_await std::move(request);
}

async::Task<HttpResultPtr> HttpUtils::GetAsync(std::string url, HttpArgs args, int timeout) {
    // Capturing by reference works because `WithClient` calls the lambda before it returns, while
    // `url` and `args` still exist.
    return WithClient([&](IHttpClient& c) { return c.GetAsync(std::move(url), std::move(args), timeout); });
}

async::Task<HttpResultPtr> HttpUtils::PostDataAsync(std::string url, std::string data, int timeout) {
    return WithClient(
        [&](IHttpClient& c) { return c.PostDataAsync(std::move(url), std::move(data), timeout); });
}

async::Task<HttpResultPtr> HttpUtils::PostDataAsync(std::string url, std::vector<uint8_t> data, int timeout) {
    return WithClient(
        [&](IHttpClient& c) { return c.PostDataAsync(std::move(url), std::move(data), timeout); });
}

async::Task<HttpResultPtr> HttpUtils::PostDataAsync(std::string url, std::string data,
                                                    std::string contentType, int timeout) {
    return WithClient([&](IHttpClient& c) {
        return c.PostDataAsync(std::move(url), std::move(data), std::move(contentType), timeout);
    });
}

async::Task<HttpResultPtr> HttpUtils::PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                    std::string contentType, int timeout) {
    return WithClient([&](IHttpClient& c) {
        return c.PostDataAsync(std::move(url), std::move(data), std::move(contentType), timeout);
    });
}

async::Task<HttpResultPtr> HttpUtils::Request(HttpRequestMessage request, int timeout) {
    return WithClient([&](IHttpClient& c) { return c.Request(std::move(request), timeout); });
}

std::string HttpUtils::EncodeJson(nlohmann::ordered_json& args, bool sign) {
    if (sign) {
        // `operator[]` in `Sign` would quietly turn a JSON null into an object, so null is refused
        // here along with arrays and scalars.
        if (!args.is_object())
            throw ArgumentException("Signed gateway parameters must be a JSON object.");
        Sign(args);
    }
    return Dump(args);
}

std::vector<uint8_t> HttpUtils::EncodeMap(ObjectMap& args, bool sign) {
    if (sign)
        Sign(args);
    return _jsonSerializer.Serialize(nlohmann::ordered_json(args));
}

// The result is released when the read ends, whether it succeeds or throws.
async::Task<nlohmann::ordered_json> HttpUtils::ReadJson(async::Task<HttpResultPtr> request) {
    const HttpResultPtr result = co_await std::move(request);
    co_return co_await result->ReadAsJsonAsync();
}

async::Task<std::vector<uint8_t>> HttpUtils::ReadBytes(async::Task<HttpResultPtr> request) {
    const HttpResultPtr result = co_await std::move(request);
    auto bytes = co_await result->ReadAsBytesAsync();
    // A missing body becomes zero bytes, so a non-success status and an empty answer look alike to
    // `Decode`.
    co_return bytes ? *std::move(bytes) : std::vector<uint8_t>{};
}

async::Task<nlohmann::ordered_json> HttpUtils::RequestApiAsync(std::string url, nlohmann::ordered_json& args,
                                                               bool sign, int timeout) {
    // Encoding happens during the call, not when the task is awaited: once signing has succeeded,
    // `args` holds "Time" and "Sign" on return and is not touched again.
    return Guard([&] { return ReadJson(PostDataAsync(std::move(url), EncodeJson(args, sign), timeout)); });
}

async::Task<nlohmann::ordered_json> HttpUtils::RequestApiAsync(std::string url, ObjectMap& args, bool sign,
                                                               int timeout) {
    return Guard([&] { return ReadJson(PostDataAsync(std::move(url), EncodeMap(args, sign), timeout)); });
}

async::Task<> HttpUtils::SendFeiShuMsg(std::string url, std::string msg) {
    return Guard([&]() -> async::Task<> {
        nlohmann::ordered_json message{{"msg_type", "text"}, {"content", {{"text", msg}}}};
        return Discard(PostDataAsync(std::move(url), Dump(message), "application/json", 10));
    });
}

// Waits for the request so that an exception from it still fails the returned task; the status is
// not looked at.
async::Task<> HttpUtils::Discard(async::Task<HttpResultPtr> request) {
    (void)co_await std::move(request);
}

}  // namespace zelk::core
