// A scene-object singleton that lives for the whole run: its object hangs under the
// engine's "[Singleton]" object, which survives scene changes.
//
//   class AudioHub : public ComponentSingleton<AudioHub> { ... };
//   AudioHub::Instance()->Play(clip);   // creates "[AudioHub]" on first use
//
// Before Engine::Initialize the object stays at the scene root. Main thread only.
#pragma once

#include <string_view>

#include "zelk/client/Engine.h"
#include "zelk/client/core/helpers/detail/SceneObjectSingleton.h"

namespace zelk::client {

namespace detail {
struct ComponentSingletonPlacement {
    static constexpr std::string_view BaseName = "ComponentSingleton";
    static engine::GameObject* Parent() { return Engine::SingletonObject(); }
};
}  // namespace detail

template <class T>
class ComponentSingleton : public detail::SceneObjectSingleton<T, detail::ComponentSingletonPlacement> {};

}  // namespace zelk::client
