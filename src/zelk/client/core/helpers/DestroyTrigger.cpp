/*
 * Stores callbacks and runs them by index at destruction, since a callback that appends would
 * invalidate deque iterators.
 */
#include "zelk/client/core/helpers/DestroyTrigger.h"

namespace zelk::client {

void DestroyTrigger::AddTask(std::function<void()> callback) {
    _destroyCallbackList.push_back(std::move(callback));
}

void DestroyTrigger::OnDestroy() {
    for (std::size_t i = 0; i < _destroyCallbackList.size(); ++i)
        _destroyCallbackList[i]();
}

}  // namespace zelk::client
