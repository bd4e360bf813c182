// Drives scene loads and unloads over frames (see `SceneOperation`); stepped by the frame
// loop after the pumps. Use `SceneManager::LoadSceneAsync` / `UnloadSceneAsync`.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/scenes/Scene.h"
#include "platform/engine/scenes/SceneOperation.h"

namespace engine {

class SceneLoader {
public:
    /// Creates the (not yet loaded) scene of `document` and starts building it from the next frame; null for
    /// a null document.
    static std::shared_ptr<SceneOperation> Load(std::shared_ptr<const SceneDocument> document,
                                                LoadSceneMode mode);
    /// Builds and activates the scene of `document` at once; false for a null document.
    static bool LoadNow(std::shared_ptr<const SceneDocument> document, LoadSceneMode mode);
    /// Starts unloading `scene`; null when it is unknown, still loading, already being unloaded, or the
    /// keep-across-scenes scene.
    static std::shared_ptr<SceneOperation> Unload(Scene* scene);

    /// One frame of every operation in progress.
    static void Step();
    /// Fails every operation in progress (engine shutdown).
    static void Clear();

private:
    struct Job;
    static std::vector<std::unique_ptr<Job>>& Jobs();
    static bool HasJobFor(const Scene* scene);
    static void BuildSome(Job& job);
    static void Activate(Job& job, Scene* scene);
    static bool StepLoad(Job& job);
    static bool StepUnload(Job& job);
};

}  // namespace engine
