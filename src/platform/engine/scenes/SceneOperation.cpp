/*
 * Holds the state of one scene operation and reports its end once: the first `Finish` or `Fail`
 * wins, and `_done` is set before anyone is told.
 */
#include "platform/engine/scenes/SceneOperation.h"

#include "platform/engine/app/Debug.h"

namespace engine {

SceneOperation::SceneOperation(Kind kind, Scene* scene) : _kind(kind), _scene(scene) {}

void SceneOperation::OnCompleted(std::function<void(SceneOperation&)> callback) {
    if (!callback)
        return;
    if (_done) {
        callback(*this);
        return;
    }
    _callbacks.push_back(std::move(callback));
}

void SceneOperation::Finish() {
    if (_done)
        return;
    _progress = 1.0f;
    _done = true;
    Complete(true);
}

void SceneOperation::Fail(std::string error) {
    if (_done)
        return;
    _done = true;
    _failed = true;
    _error = std::move(error);
    Complete(false);
}

void SceneOperation::Complete(bool ok) {
    // Moved out first, because a callback may call `OnCompleted` again; `_done` is already true by
    // then, so the new callback runs immediately.
    auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (auto& callback : callbacks) {
        try {
            callback(*this);
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    // Set after the callbacks, which have therefore all run before the result is available.
    _promise.SetResult(ok);
}

}  // namespace engine
