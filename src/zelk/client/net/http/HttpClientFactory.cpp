#include "zelk/client/net/http/HttpClientFactory.h"

#include "zelk/client/net/http/HttpClient.h"

namespace zelk::client::net {

std::shared_ptr<core::IHttpClient> HttpClientFactory::CreateHttpClient() {
    return std::make_shared<HttpClient>();
}

}  // namespace zelk::client::net
