// Native messages ("name" or "name|payload") delivered to the platform message dispatcher.
#include "FuzzSupport.h"
#include "zelk/client/platforms/PlatformMessageDispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static size_t delivered = 0;
    zelk::client::PlatformMessageDispatcher dispatcher;
    for (const char* name : {"", "a", "OnLogin", "|", "中文"}) {
        dispatcher.AddListener(name, [](const std::string& payload) { delivered += payload.size(); });
    }
    zelk::fuzz::Rejecting([&] { dispatcher.OnMessage(zelk::fuzz::AsText(data, size)); });
    return 0;
}
