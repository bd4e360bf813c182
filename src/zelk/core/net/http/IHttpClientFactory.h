// `IHttpClientFactory`: makes the HTTP clients that `HttpUtils` uses, a new one per call.
// Installed once at start-up (`HttpUtils::HttpClientFactory`); any thread may call it.
#pragma once

#include <memory>

#include "zelk/core/net/http/IHttpClient.h"

namespace zelk::core {

class IHttpClientFactory {
public:
    virtual ~IHttpClientFactory() = default;
    /// A new client, owned by the caller; never null. Safe from any thread.
    virtual std::shared_ptr<IHttpClient> CreateHttpClient() = 0;
};

}  // namespace zelk::core
