// `HttpClientFactory` of the core library: a new core `HttpClient` per call. The initial
// factory of `HttpUtils`. Any thread.
#pragma once

#include "zelk/core/net/http/IHttpClientFactory.h"

namespace zelk::core {

class HttpClientFactory : public IHttpClientFactory {
public:
    std::shared_ptr<IHttpClient> CreateHttpClient() override;
};

}  // namespace zelk::core
