// A scene-object singleton that lives as long as the current scene: its object hangs
// under the scene object "[SceneSingleton]" (found by name, or created in the active
// scene), and the next Instance() after the scene is gone creates a new one.
//
//   class BattleHud : public SceneComponentSingleton<BattleHud> { ... };
//
// Main thread only.
#pragma once

#include <string_view>

#include "zelk/client/core/helpers/detail/SceneObjectSingleton.h"

namespace zelk::client {

namespace detail {
/// The object "[SceneSingleton]", found by name or created in the active scene.
engine::GameObject* SceneSingletonHolder();

struct SceneComponentSingletonPlacement {
    static constexpr std::string_view BaseName = "SceneComponentSingleton";
    static engine::GameObject* Parent() { return SceneSingletonHolder(); }
};
}  // namespace detail

template <class T>
class SceneComponentSingleton
    : public detail::SceneObjectSingleton<T, detail::SceneComponentSingletonPlacement> {};

}  // namespace zelk::client
