#include "async/Dispatcher.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace async {
namespace {
thread_local Dispatcher* t_current = nullptr;
}

Dispatcher* Dispatcher::Current() noexcept {
    return t_current;
}
void Dispatcher::SetCurrent(Dispatcher* dispatcher) noexcept {
    t_current = dispatcher;
}

// Once the owner can see the work it may run it and destroy the dispatcher, while the poster
// is still in its notify: the destructor waits for that.
void ManualDispatcher::Post(std::function<void()> work) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(work));
        _queued.store(true, std::memory_order_release);
        if (!std::exchange(_waiting, false))
            return;
        _waking.fetch_add(1, std::memory_order_relaxed);
    }
    _wake.notify_one();
    _waking.fetch_sub(1, std::memory_order_release);  // the last touch of this object
}

ManualDispatcher::~ManualDispatcher() {
    while (_waking.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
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
            _queued.store(!_queue.empty(), std::memory_order_relaxed);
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
        _queued.store(false, std::memory_order_relaxed);
    }
    return dropped.size();
}

bool ManualDispatcher::WaitForWork(std::chrono::milliseconds timeout) {
    return WaitForWorkUntil(std::chrono::steady_clock::now() + timeout);
}

// Work posted within a few tens of microseconds (the answer to a packet just sent, a
// continuation another thread is about to post) is picked up without the owner going to
// sleep: a blocked owner costs the poster a futex wake and itself a scheduler round trip,
// most of a loopback round trip's time. The look takes no lock, so the poster never waits
// for it; yielding lets a poster on the same core run.
bool ManualDispatcher::WaitForWorkUntil(std::chrono::steady_clock::time_point deadline) {
    const auto spinEnd = std::min(deadline, std::chrono::steady_clock::now() + kSpinBeforeBlocking);
    do {
        if (_queued.load(std::memory_order_acquire))
            return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < spinEnd);
    std::unique_lock lock(_mutex);
    _waiting = true;
    const bool ready = _wake.wait_until(lock, deadline, [this] { return !_queue.empty(); });
    _waiting = false;
    return ready;
}

std::size_t ManualDispatcher::PendingCount() const {
    std::lock_guard lock(_mutex);
    return _queue.size();
}

}  // namespace async
