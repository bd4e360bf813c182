// "<game>.Game": the game. Its run-on-load method makes the entry component known to
// object templates under "<game>.Entry", the type content/Prefab/Entry.template names.
#include <string>

#include "Game/Entry.h"
#include "platform/coderuntime/ModuleBuilder.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "zelk/core/log/Log.h"

namespace game {
namespace {

class Components {
public:
    static void DescribeType(coderuntime::TypeBuilder<Components>& type) {
        type.StaticMethod("Register", &Register, coderuntime::Access::NonPublic,
                          coderuntime::RuntimeInitializeOnLoadMethod{});
    }

private:
    static void Register() { engine::ComponentRegistry::Register<Entry>(GAME_NAME ".Entry"); }
};

}  // namespace
}  // namespace game

CODERUNTIME_MODULE(GAME_NAME ".Game", "1.0.0.0") {
    module.AddType<game::Components>("Components", GAME_NAME ".Components");
    module.AddType<game::Entry>("Entry", GAME_NAME ".Entry");
}
