/*
 * Hands the component's own object to the scene manager on waking, keeping no state.
 */
#include "zelk/client/core/helpers/DontDestroy.h"

#include "platform/engine/scenes/Scene.h"

namespace zelk::client {

void DontDestroy::Awake() {
    engine::SceneManager::DontDestroyOnLoad(GetGameObject());
}

}  // namespace zelk::client
