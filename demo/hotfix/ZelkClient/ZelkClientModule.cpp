// "Zelk.Client": the hot-update part of the client framework. It loads first, so its
// run-on-load methods are the first code of the update to run; the event dispatcher
// factory is the type whose static methods the loader traces.
#include "platform/coderuntime/ModuleBuilder.h"
#include "zelk/core/log/Log.h"

namespace {

using coderuntime::Access;
using coderuntime::RuntimeInitializeOnLoadMethod;
using zelk::core::Log;

class HotfixClient {
public:
    static void DescribeType(coderuntime::TypeBuilder<HotfixClient>& type) {
        type.StaticMethod("Announce", &Announce, Access::NonPublic, RuntimeInitializeOnLoadMethod{});
    }

private:
    static void Announce() { Log::Info("Zelk.Client: hot-update client framework loaded"); }
};

class AppEventDispatcherZelkFactory {
public:
    static void DescribeType(coderuntime::TypeBuilder<AppEventDispatcherZelkFactory>& type) {
        type.StaticMethod(
                "Install", &Install, Access::NonPublic,
                RuntimeInitializeOnLoadMethod{RuntimeInitializeOnLoadMethod::LoadType::BeforeSceneLoad})
            .StaticMethod("DispatcherCount", &DispatcherCount, Access::Public);
    }

private:
    static void Install() {
        ++_installed;
        Log::Info("Zelk.Client: app event dispatcher factory installed");
    }
    static int DispatcherCount() { return _installed; }
    static inline int _installed = 0;
};

}  // namespace

CODERUNTIME_MODULE("Zelk.Client", "1.0.0.0") {
    module.AddType<HotfixClient>("HotfixClient", "Zelk.Client.HotfixClient");
    module.AddType<AppEventDispatcherZelkFactory>("AppEventDispatcherZelkFactory",
                                                  "Zelk.Client.AppEventDispatcherZelkFactory");
}
