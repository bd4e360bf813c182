// A scene-object singleton that lives for one login: its object hangs under the engine's
// "[GameSingleton]" object, which survives scene changes and is emptied by
// Engine::OnLogout(); the next Instance() after a logout creates a new one.
//
//   class Mailbox : public GameComponentSingleton<Mailbox> { ... };
//
// Main thread only.
#pragma once

#include <string_view>

#include "zelk/client/Engine.h"
#include "zelk/client/core/helpers/detail/SceneObjectSingleton.h"

namespace zelk::client {

namespace detail {
struct GameComponentSingletonPlacement {
    static constexpr std::string_view BaseName = "GameComponentSingleton";
    static engine::GameObject* Parent() { return Engine::GameSingletonObject(); }
};
}  // namespace detail

template <class T>
class GameComponentSingleton
    : public detail::SceneObjectSingleton<T, detail::GameComponentSingletonPlacement> {};

}  // namespace zelk::client
