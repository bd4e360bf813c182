// `HttpUtils`: the process-wide entry point for HTTP. Plain requests go to a fresh client
// from the installed factory; `RequestApiAsync` posts JSON to the game's API gateway,
// optionally signed; `SendFeiShuMsg` posts a text notice to a chat webhook.
//
//   ObjectMap args{{"uid", 42}};
//   auto answer = co_await HttpUtils::RequestApiAsync(gatewayUrl, args, /*sign=*/true);
//
// A signed request adds "Time" (server-adjusted Unix seconds) and "Sign" (`CodecUtils::
// Sign` of every member, "Time" and any older "Sign" included, with the gateway salt) to
// the caller's object, replacing members of those names. The salt is the build setting
// "GatewaySalt"; it is never logged or sent. Nothing is caught or retried here: what the
// client turns into a result reaches the caller as such; encoding and decoding errors
// fail the returned task.
//
// Thread affinity: `HttpClientFactory` is written once at start-up, before any request. With the
// engine client installed every operation belongs to the main thread. One parameter
// object must not be used by two signed requests at the same time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/Task.h"
#include "zelk/core/net/http/IHttpClientFactory.h"
#include "zelk/core/serializers/JsonSerializer.h"
#include "zelk/core/utils/ObjectMap.h"

namespace zelk::core {

class HttpUtils {
public:
    /// Makes every client; a core `HttpClientFactory` until the engine installs its own.
    static std::shared_ptr<IHttpClientFactory> HttpClientFactory;

    /// A new client from `HttpClientFactory`.
    static std::shared_ptr<IHttpClient> CreateHttpClient();

    /// `IHttpClient::GetAsync` on a fresh client, kept alive until the request ends.
    [[nodiscard]] static async::Task<HttpResultPtr> GetAsync(std::string url, HttpArgs args = {},
                                                             int timeout = 10);
    /// POST of the UTF-8 bytes of `data` on a fresh client (see `IHttpClient::PostDataAsync`).
    [[nodiscard]] static async::Task<HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                                  int timeout = 10);
    /// POST of `data` without a Content-Type on a fresh client.
    [[nodiscard]] static async::Task<HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                                  int timeout = 10);
    /// POST of the UTF-8 bytes of `data` under `contentType` on a fresh client.
    [[nodiscard]] static async::Task<HttpResultPtr> PostDataAsync(std::string url, std::string data,
                                                                  std::string contentType, int timeout = 10);
    /// POST of `data` under `contentType` on a fresh client.
    [[nodiscard]] static async::Task<HttpResultPtr> PostDataAsync(std::string url, std::vector<uint8_t> data,
                                                                  std::string contentType, int timeout = 10);
    /// `IHttpClient::Request` on a fresh client, kept alive until the request ends.
    [[nodiscard]] static async::Task<HttpResultPtr> Request(HttpRequestMessage request, int timeout = 10);

    /// Map parameters, sent as `JsonSerializer` bytes; the answer decoded as T.
    template <class T>
    [[nodiscard]] static async::Task<T> RequestApiAsync(std::string url, ObjectMap& args, bool sign = false,
                                                        int timeout = 10);
    /// JSON parameters (an object when signed), sent as compact JSON text; the answer
    /// as JSON.
    [[nodiscard]] static async::Task<nlohmann::ordered_json> RequestApiAsync(std::string url,
                                                                             nlohmann::ordered_json& args,
                                                                             bool sign = false,
                                                                             int timeout = 10);
    /// Map parameters; the answer as JSON.
    [[nodiscard]] static async::Task<nlohmann::ordered_json> RequestApiAsync(std::string url, ObjectMap& args,
                                                                             bool sign = false,
                                                                             int timeout = 10);
    /// JSON parameters; the answer decoded as T.
    template <class T>
    [[nodiscard]] static async::Task<T> RequestApiAsync(std::string url, nlohmann::ordered_json& args,
                                                        bool sign = false, int timeout = 10);

    /// Posts {"msg_type":"text","content":{"text":msg}} as application/json and ignores
    /// the answer.
    [[nodiscard]] static async::Task<> SendFeiShuMsg(std::string url, std::string msg);

private:
    /// Adds "Time" and "Sign" when `sign` is set; returns the body to post.
    static std::string EncodeJson(nlohmann::ordered_json& args, bool sign);
    static std::vector<uint8_t> EncodeMap(ObjectMap& args, bool sign);
    static async::Task<nlohmann::ordered_json> ReadJson(async::Task<HttpResultPtr> request);
    static async::Task<std::vector<uint8_t>> ReadBytes(async::Task<HttpResultPtr> request);
    template <class T>
    static async::Task<T> Decode(async::Task<std::vector<uint8_t>> bytes);
    template <class F>
    static auto Guard(F&& send) -> decltype(send());
    static async::Task<> Discard(async::Task<HttpResultPtr> request);
    /// Sends through a fresh client and keeps that client alive until the request ends.
    template <class F>
    static async::Task<HttpResultPtr> WithClient(F&& send) {
        auto client = CreateHttpClient();
        auto request = send(*client);
        return Keep(std::move(client), std::move(request));
    }
    static async::Task<HttpResultPtr> Keep(std::shared_ptr<IHttpClient> client,
                                           async::Task<HttpResultPtr> request);

    static JsonSerializer _jsonSerializer;
};

// Encoding errors (a parameter object that cannot be signed, a missing salt) fail the
// returned task rather than escape the call.
template <class F>
auto HttpUtils::Guard(F&& send) -> decltype(send()) {
    using Value = typename decltype(send())::value_type;
    try {
        return send();
    } catch (...) {
        return async::FromException<Value>(std::current_exception());
    }
}

template <class T>
async::Task<T> HttpUtils::Decode(async::Task<std::vector<uint8_t>> bytes) {
    const std::vector<uint8_t> data = co_await std::move(bytes);
    co_return _jsonSerializer.Deserialize<T>(data);
}

template <class T>
async::Task<T> HttpUtils::RequestApiAsync(std::string url, ObjectMap& args, bool sign, int timeout) {
    return Guard(
        [&] { return Decode<T>(ReadBytes(PostDataAsync(std::move(url), EncodeMap(args, sign), timeout))); });
}

template <class T>
async::Task<T> HttpUtils::RequestApiAsync(std::string url, nlohmann::ordered_json& args, bool sign,
                                          int timeout) {
    return Guard(
        [&] { return Decode<T>(ReadBytes(PostDataAsync(std::move(url), EncodeJson(args, sign), timeout))); });
}

}  // namespace zelk::core
