// `IHttpResult`: the outcome of one HTTP exchange: success flag, status code, headers
// and readers of the body. Both HTTP clients produce one per request, whatever the
// status; the caller owns it (`HttpResultPtr`) and releasing the last reference frees
// the response.
//
//   HttpResultPtr result = co_await HttpUtils::GetAsync(url);
//   if (result->IsSuccess()) auto text = co_await result->ReadAsStringAsync();
//
// Thread affinity: a result may be handed between threads but used by one thread at a time.
// The readers complete at once (the body is already downloaded); the result must stay
// alive until a reader's task has completed.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/Task.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/http/HttpHeaderMap.h"
#include "zelk/core/serializers/ISerializer.h"
#include "zelk/core/serializers/JsonSerializer.h"

namespace zelk::core {

class IHttpResult {
public:
    virtual ~IHttpResult() = default;

    /// True when the exchange completed with a success status (see each client for the exact rule).
    virtual bool IsSuccess() const = 0;
    /// The HTTP status code (see each client for the value of a failed exchange).
    virtual int StatusCode() const = 0;
    /// Built on first use and kept: every call returns the same map object.
    virtual const HttpHeaderMap& Headers() = 0;
    /// Why the exchange failed, for a log line: the transport's error text when no
    /// answer was taken (libcurl's description of a refused connection, a time-out, a
    /// refused redirect, an answer cut inside its headers, ...), else the error status
    /// (see each client for its form). "" when `IsSuccess`.
    virtual std::string Error() const = 0;

    /// The body as UTF-8 text, or nullopt.
    [[nodiscard]] virtual async::Task<std::optional<std::string>> ReadAsStringAsync() = 0;
    /// The body bytes, or nullopt.
    [[nodiscard]] virtual async::Task<std::optional<std::vector<uint8_t>>> ReadAsBytesAsync() = 0;
    /// The body bytes decoded by `serializer` (a `JsonSerializer` when null). No body, or
    /// a decoding failure (logged), gives the empty value of T (`T{}`; use
    /// `std::optional<U>` or `std::shared_ptr<U>` to tell null apart).
    template <class T>
    [[nodiscard]] async::Task<T> ReadAsObjectAsync(ISerializer* serializer = nullptr);
    /// The body parsed as JSON (see each client for what a failure gives).
    [[nodiscard]] virtual async::Task<nlohmann::ordered_json> ReadAsJsonAsync() = 0;
    /// A readable stream over the body, or null.
    [[nodiscard]] virtual async::Task<std::shared_ptr<std::istream>> ReadAsStreamAsync() = 0;
};

using HttpResultPtr = std::shared_ptr<IHttpResult>;

template <class T>
async::Task<T> IHttpResult::ReadAsObjectAsync(ISerializer* serializer) {
    std::optional<std::vector<uint8_t>> bytes = co_await ReadAsBytesAsync();
    if (!bytes)
        co_return T{};
    try {
        if (serializer != nullptr)
            co_return serializer->Deserialize<T>(*bytes);
        JsonSerializer json;
        co_return json.Deserialize<T>(*bytes);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    co_return T{};
}

}  // namespace zelk::core
