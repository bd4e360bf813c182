// Drives scene loads and unloads over frames (see `SceneOperation`); stepped by the frame
// loop after the pumps. Use `SceneManager::LoadSceneAsync` / `UnloadSceneAsync`.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/scenes/SceneOperation.h"

namespace engine {

class SceneLoader {
public:
    static std::shared_ptr<SceneOperation> Load(std::shared_ptr<const SceneDocument> document, LoadSceneMode mode);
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
