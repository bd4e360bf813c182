// "Hotfix": the game. Its run-on-load method makes the entry component known to object
// templates, so that "Prefab/Entry" can name it once this module is loaded.
#include "Hotfix/GameEntry.h"
#include "platform/coderuntime/ModuleBuilder.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "zelk/core/log/Log.h"

namespace hotfix {
namespace {

class Components {
public:
    static void DescribeType(coderuntime::TypeBuilder<Components>& type) {
        type.StaticMethod("Register", &Register, coderuntime::Access::NonPublic,
                          coderuntime::RuntimeInitializeOnLoadMethod{});
    }

private:
    static void Register() {
        engine::ComponentRegistry::Register<GameEntry>(GameEntry::ComponentName);
        zelk::core::Log::Info(std::string("Hotfix: component ") + GameEntry::ComponentName + " registered");
    }
};

}  // namespace
}  // namespace hotfix

CODERUNTIME_MODULE("Hotfix", "1.0.0.0") {
    module.AddType<hotfix::Components>("Components", "Hotfix.Components");
    module.AddType<hotfix::GameEntry>("GameEntry", "Hotfix.GameEntry");
}
