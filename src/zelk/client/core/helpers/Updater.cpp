/*
 * Runs the stored callbacks by index, because a callback that appends invalidates deque iterators.
 */
#include "zelk/client/core/helpers/Updater.h"

namespace zelk::client {

void Updater::AddTask(std::function<void()> callback) {
    _tasks.push_back(std::move(callback));
}

void Updater::Update() {
    for (std::size_t i = 0; i < _tasks.size(); ++i)
        _tasks[i]();
}

}  // namespace zelk::client
