// A component that runs a list of callbacks once per frame, in the order they were
// added. The engine registers its frame step here.
//
// Thread affinity: main thread only; the callbacks run inside the component's frame
// update. A callback appended during the frame (also by a running callback) runs in
// the same frame, after the ones before it. A throwing callback ends this frame's pass;
// the frame loop writes the error to the engine's exception log.
#pragma once

#include <deque>
#include <functional>

#include "platform/engine/objects/Component.h"

namespace zelk::client {

class Updater : public engine::Component {
public:
    /// Appends `callback` to the list run every frame, from this frame on, for as long as the component
    /// lives.
    void AddTask(std::function<void()> callback);
    void Update() override;

private:
    // A deque keeps a running callback in place while another one is appended.
    std::deque<std::function<void()>> _tasks;
};

}  // namespace zelk::client
