// A component that runs a list of callbacks, in the order they were added, when its
// scene object is destroyed. The engine registers its tear-down here.
//
// Thread affinity: main thread only; the callbacks run inside the component's
// OnDestroy. A callback appended while they run runs too. A throwing callback ends the
// pass; the engine writes the error to its exception log.
#pragma once

#include <deque>
#include <functional>

#include "platform/engine/objects/Component.h"

namespace zelk::client {

class DestroyTrigger : public engine::Component {
public:
    /// Appends `callback` to the list run when the object is destroyed; each runs once.
    void AddTask(std::function<void()> callback);
    void OnDestroy() override;

private:
    std::deque<std::function<void()>> _destroyCallbackList;
};

}  // namespace zelk::client
