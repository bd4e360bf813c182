/*
 * Builds the object names and log line that the singleton template shares across its
 * instantiations, and supplies the parent for scene-bound singletons.
 */
#include "zelk/client/core/helpers/detail/SceneObjectSingleton.h"

#include "platform/engine/app/Debug.h"
#include "zelk/client/core/helpers/SceneComponentSingleton.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::client::detail {

std::string SingletonObjectName(std::type_index type) {
    // Appended, not `"[" + name`: GCC 12 warns (-Wrestrict) about the insert it inlines.
    std::string name = "[";
    name += core::CommonUtils::GetTypeName(type);
    name += ']';
    return name;
}

void LogSingletonAutoCreated(std::type_index type, std::string_view baseName) {
    engine::Debug::Log(core::CommonUtils::GetTypeFullName(type) + " auto created by " +
                       std::string(baseName));
}

// The holder is looked up by name on each call and not cached, so no pointer to it can outlive its
// scene.
engine::GameObject* SceneSingletonHolder() {
    constexpr std::string_view kName = "[SceneSingleton]";
    if (engine::GameObject* holder = engine::GameObject::Find(kName))
        return holder;
    return engine::GameObject::Create(std::string(kName));
}

}  // namespace zelk::client::detail
