// A scene loaded through a resource loader: make it the active scene, ask whether it
// replaced the other scenes (single mode), unload it.
//
// Thread affinity: main thread only; `UnloadAsync` completes on the main thread.
#pragma once

#include "async/Task.h"

namespace zelk::client::resource {

class ISceneHandle {
public:
    virtual ~ISceneHandle() = default;
    /// Makes the scene the active scene; the engine's answer.
    virtual bool Active() = 0;
    /// True for a scene loaded in single mode.
    virtual bool IsMainScene() = 0;
    /// Unloads the scene: false at once when the engine refuses, true when done.
    virtual async::Task<bool> UnloadAsync() = 0;
};

}  // namespace zelk::client::resource
