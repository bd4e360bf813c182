// "<game>.Rules": the first of the game's modules to load. Its run-on-load method runs as
// soon as the launch has loaded the content's code, before the entry object is made;
// put here what the rest of the game's code needs first.
//
// Modules do not link one another: a later module finds this one's types by name
// (CommonUtils::GetType) or through the framework's events.
#include <string>

#include "platform/coderuntime/ModuleBuilder.h"
#include "zelk/core/log/Log.h"

namespace game {
namespace {

class Rules {
public:
    static void DescribeType(coderuntime::TypeBuilder<Rules>& type) {
        type.StaticMethod("Announce", &Announce, coderuntime::Access::NonPublic,
                          coderuntime::RuntimeInitializeOnLoadMethod{});
    }

private:
    static void Announce() { zelk::core::Log::Info(std::string(GAME_NAME) + ": rules version 1 loaded"); }
};

}  // namespace
}  // namespace game

CODERUNTIME_MODULE(GAME_NAME ".Rules", "1.0.0.0") {
    module.AddType<game::Rules>("Rules", GAME_NAME ".Rules");
}
