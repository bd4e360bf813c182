/*
 * Hands out a separate HttpClient per call, so callers share no timeout setting.
 */
#include "zelk/core/net/http/HttpClientFactory.h"

#include "zelk/core/net/http/HttpClient.h"

namespace zelk::core {

std::shared_ptr<IHttpClient> HttpClientFactory::CreateHttpClient() {
    return std::make_shared<HttpClient>();
}

}  // namespace zelk::core
