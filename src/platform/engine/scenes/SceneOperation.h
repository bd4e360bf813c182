// A scene load or unload in progress. Loads run over frames: the document's objects are
// built (hidden) a few per frame while `Progress` climbs to 0.9; the scene then waits
// until activation is allowed, and on the next frame it is activated (single mode first
// unloads the other scenes and makes it the active scene), `Progress` becomes 1 and
// `IsDone` true. An unload completes on the frame after it was started.
//
//   auto op = engine::SceneManager::LoadSceneAsync("Launch", engine::LoadSceneMode::Additive);
//   op->SetAllowActivation(false);                // keep it suspended
//   ...
//   op->SetAllowActivation(true);
//   bool ok = co_await op->Completion();
//
// Thread affinity: main thread only. Completion callbacks and awaiters resume on the main
// thread, during the frame in which the operation finishes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "async/Task.h"

namespace engine {

class Scene;

class SceneOperation {
public:
    /// Whether the operation loads or unloads a scene.
    enum class Kind { Load, Unload };

    /// An operation in progress on `scene`; made by the scene loader, not by callers.
    explicit SceneOperation(Kind kind, Scene* scene);

    /// Whether this is a load or an unload.
    Kind GetKind() const { return _kind; }
    /// The scene being loaded or unloaded. An unloaded scene is freed at the end of the
    /// frame in which its unload finished; do not read it after that.
    Scene* GetScene() const { return _scene; }

    /// 0 to 0.9 while loading, 0.9 while waiting for activation, 1 when done.
    float Progress() const { return _progress; }
    /// True once the operation finished, successfully or not.
    bool IsDone() const { return _done; }
    /// True when the operation finished without doing its work (a bad document, a scene
    /// unloaded before it activated); `Error` says why.
    bool Failed() const { return _failed; }
    /// Why the operation failed; empty unless `Failed()`.
    const std::string& Error() const { return _error; }

    /// A load activates its scene only while this is true (the default).
    bool AllowActivation() const { return _allowActivation; }
    /// Holds a load at 0.9 while false; setting it back to true activates the scene on a later frame. No
    /// effect on an unload.
    void SetAllowActivation(bool allow) { _allowActivation = allow; }

    /// Completes with true when done, false when failed. May be called more than once.
    async::Task<bool> Completion() const { return _promise.GetTask(); }
    /// Runs `callback` when the operation finishes (at once when it already has).
    void OnCompleted(std::function<void(SceneOperation&)> callback);

    // Driven by the scene loader.
    /// Sets the reported progress; for the scene loader only.
    void SetProgress(float progress) { _progress = progress; }
    /// Completes the operation successfully (progress 1) and runs the callbacks and awaiters now; ignored
    /// once done. For the scene loader only.
    void Finish();
    /// Completes the operation as failed with `error` and runs the callbacks and awaiters now; ignored once
    /// done. For the scene loader only.
    void Fail(std::string error);

private:
    void Complete(bool ok);

    Kind _kind;
    Scene* _scene;
    float _progress = 0;
    bool _done = false;
    bool _failed = false;
    bool _allowActivation = true;
    std::string _error;
    async::Promise<bool> _promise;
    std::vector<std::function<void(SceneOperation&)>> _callbacks;
};

}  // namespace engine
