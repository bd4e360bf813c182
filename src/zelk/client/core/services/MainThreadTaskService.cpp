#include "zelk/client/core/services/MainThreadTaskService.h"

#include <exception>

#include "platform/engine/app/Debug.h"

namespace zelk::client {

bool MainThreadTaskService::IsMainThread() const {
    return _mainThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void MainThreadTaskService::AddTask(std::function<void()> callback) {
    std::lock_guard lock(_lock);
    _tasks.push_back(std::move(callback));
}

void MainThreadTaskService::OnCreate(const std::any&) {
    _mainThreadId.store(std::this_thread::get_id(), std::memory_order_release);
}

void MainThreadTaskService::OnUpdate() {
    {
        std::lock_guard lock(_lock);
        _tasks.swap(_tempTasks);
    }
    for (std::size_t i = 0; i < _tempTasks.size(); ++i) {
        try {
            _tempTasks[i]();
        } catch (...) {
            engine::Debug::LogException(std::current_exception());
        }
    }
    // The next swap turns this vector into the queue, so callbacks left in it would run again.
    _tempTasks.clear();
}

void MainThreadTaskService::OnDestroy() {}

}  // namespace zelk::client
