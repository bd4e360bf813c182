#include "async/Dispatcher.h"

namespace async {
namespace {
thread_local Dispatcher* t_current = nullptr;
}

Dispatcher* Dispatcher::Current() noexcept { return t_current; }
void Dispatcher::SetCurrent(Dispatcher* dispatcher) noexcept { t_current = dispatcher; }

// Notified under the lock: once the owner can see the work it may run it and destroy the
// dispatcher, so the posting thread must be done with the condition variable by then.
void ManualDispatcher::Post(std::function<void()> work) {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(work));
    _signal.notify_one();
}

std::size_t ManualDispatcher::RunPending() {
    return Run(nullptr);
}
std::size_t ManualDispatcher::RunPending(const ErrorHandler& onError) {
    return Run(&onError);
}

std::size_t ManualDispatcher::Run(const ErrorHandler* onError) {
    std::size_t count;
    {
        std::lock_guard lock(_mutex);
        count = _queue.size();
    }
    std::size_t ran = 0;
    while (ran < count) {
        std::function<void()> work;
        {
            std::lock_guard lock(_mutex);
            work = std::move(_queue.front());
            _queue.pop_front();
        }
        ++ran;
        if (onError == nullptr) {
            work();
            continue;
        }
        try {
            work();
        } catch (...) {
            (*onError)(std::current_exception());
        }
    }
    return ran;
}

// The items are destroyed outside the lock: their destructors may post.
std::size_t ManualDispatcher::DropPending() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(_mutex);
        dropped.swap(_queue);
    }
    return dropped.size();
}

bool ManualDispatcher::WaitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _signal.wait_for(lock, timeout, [this] { return !_queue.empty(); });
}

std::size_t ManualDispatcher::PendingCount() const {
    std::lock_guard lock(_mutex);
    return _queue.size();
}

}  // namespace async
