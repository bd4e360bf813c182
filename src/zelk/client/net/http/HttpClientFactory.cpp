#include "zelk/client/net/http/HttpClientFactory.h"

#include "zelk/client/Engine.h"
#include "zelk/client/net/http/HttpClient.h"
#include "zelk/core/net/http/HttpUtils.h"

namespace zelk::client::net {

namespace {
// From Engine::Initialize on, every request made through HttpUtils uses the engine.
const bool InstallAtStartUp = [] {
    Engine::AddInitializeHook(EInitializeStep::InstallHttpClientFactory, [](bool) {
        core::HttpUtils::HttpClientFactory = std::make_shared<HttpClientFactory>();
    });
    return true;
}();
}  // namespace

std::shared_ptr<core::IHttpClient> HttpClientFactory::CreateHttpClient() {
    return std::make_shared<HttpClient>();
}

}  // namespace zelk::client::net
