// `HttpClientFactory` of the engine: a new engine `HttpClient` per call. Installed into
// `HttpUtils::HttpClientFactory` by `Engine::Initialize` (its start-up step for the HTTP
// client factory), so from then on every request through `HttpUtils` uses the engine.
#pragma once

#include "zelk/core/net/http/IHttpClientFactory.h"

namespace zelk::client::net {

class HttpClientFactory : public core::IHttpClientFactory {
public:
    std::shared_ptr<core::IHttpClient> CreateHttpClient() override;
};

}  // namespace zelk::client::net
