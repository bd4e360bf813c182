// Native messages ("name" or "name|payload") delivered to the platform message dispatcher.
#include <atomic>

#include "FuzzSupport.h"
#include "zelk/client/platforms/PlatformMessageDispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::atomic<size_t> delivered{0};  // keeps the listeners from being optimised away
    zelk::client::PlatformMessageDispatcher dispatcher;
    for (const char* name : {"", "a", "OnLogin", "|", "中文"}) {
        dispatcher.AddListener(name, [](const std::string& payload) {
            delivered.fetch_add(payload.size(), std::memory_order_relaxed);
        });
    }
    zelk::fuzz::Rejecting([&] { dispatcher.OnMessage(zelk::fuzz::AsText(data, size)); });
    return 0;
}
