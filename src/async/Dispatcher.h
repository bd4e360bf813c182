// Dispatchers: where awaited continuations resume. Every thread may have a current
// dispatcher (thread-local); `co_await` on an `async::Task` captures it, and a task that
// completes on another thread posts the awaiter's resumption to it. The engine installs
// one for the main thread; `ManualDispatcher` is a locked queue that its owner drains.
//
//   async::ManualDispatcher main;
//   async::ScopedDispatcher install(main);   // this thread's current dispatcher
//   ... each frame: main.RunPending(onError);
//
// Lifetime: an await keeps a plain pointer to the dispatcher it captured until the
// awaited task completes, and a completion on another thread then posts to it. So a
// dispatcher must outlive every await made while it was current that may still complete
// off its thread, and work posted to it must run: a posted resumption that is dropped
// unrun leaves its coroutine suspended for ever, and that frame (with every frame
// awaiting it) is never freed. Destroying a `ManualDispatcher` destroys its queued work
// unrun.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace async {

/// A queue of work owned by one thread. `Post` may be called from any thread; the work
/// runs later on the owning thread, in posting order.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    /// Queues `work` to run later on the owning thread, after the work posted before it. Safe from any
    /// thread.
    virtual void Post(std::function<void()> work) = 0;

    /// The calling thread's current dispatcher, or nullptr.
    static Dispatcher* Current() noexcept;
    /// Makes `dispatcher` (which may be nullptr) the calling thread's current dispatcher. Prefer
    /// `ScopedDispatcher`, which restores the previous one.
    static void SetCurrent(Dispatcher* dispatcher) noexcept;
};

/// Installs a dispatcher as the current one of this thread for its lifetime and restores
/// the previous one afterwards.
class ScopedDispatcher {
public:
    /// Makes `dispatcher` current on the calling thread until this object is destroyed; `dispatcher` must
    /// outlive it. Construct and destroy it on the same thread.
    explicit ScopedDispatcher(Dispatcher& dispatcher) : _previous(Dispatcher::Current()) {
        Dispatcher::SetCurrent(&dispatcher);
    }
    ~ScopedDispatcher() { Dispatcher::SetCurrent(_previous); }
    ScopedDispatcher(const ScopedDispatcher&) = delete;
    ScopedDispatcher& operator=(const ScopedDispatcher&) = delete;

private:
    Dispatcher* _previous;
};

/// A locked FIFO drained explicitly by its owner. `Post` is safe from any thread;
/// `RunPending` and `WaitForWork` belong to the owning thread. Work posted while
/// `RunPending` runs waits for the next call.
class ManualDispatcher : public Dispatcher {
public:
    ManualDispatcher() = default;
    /// Waits for a Post that has queued its work and is still waking the owner.
    ~ManualDispatcher() override;
    ManualDispatcher(const ManualDispatcher&) = delete;
    ManualDispatcher& operator=(const ManualDispatcher&) = delete;

    /// Appends `work` to the queue and wakes a thread blocked in `WaitForWork`. Safe from any thread.
    void Post(std::function<void()> work) override;

    /// Receives the error of a work item that threw, on the thread running `RunPending`.
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    /// Runs the work queued at the time of the call, in order; returns how many ran.
    /// An exception from a work item propagates after the items before it ran; the items
    /// after it stay queued.
    std::size_t RunPending();
    /// Runs exactly the work queued at the time of the call, in order, handing the error
    /// of each item that throws to `onError` and going on with the next; returns how many
    /// ran. An error escaping `onError` propagates as in `RunPending()`.
    std::size_t RunPending(const ErrorHandler& onError);
    /// Destroys the queued work unrun; returns how many items it dropped.
    std::size_t DropPending();
    /// Blocks until work is queued or `timeout` passes; true when work is queued.
    bool WaitForWork(std::chrono::milliseconds timeout);
    /// Blocks until work is queued or `deadline` is reached; true when work is queued.
    /// Looks without blocking for up to `kSpinBeforeBlocking` first (yielding the core
    /// between looks), so work that arrives at once is run without a sleep and a wake-up.
    bool WaitForWorkUntil(std::chrono::steady_clock::time_point deadline);
    /// How long a wait looks for work before it blocks: at most this much of a core per
    /// wait (a frame loop waits once or a few times per frame).
    static constexpr std::chrono::microseconds kSpinBeforeBlocking{50};
    /// How many items are queued now. Safe from any thread; another thread may change it at once.
    std::size_t PendingCount() const;

private:
    std::size_t Run(const ErrorHandler* onError);

    mutable std::mutex _mutex;
    std::deque<std::function<void()>> _queue;
    /// Whether the queue holds work, for the owner's look before it blocks (written under
    /// _mutex, read without it).
    std::atomic<bool> _queued{false};
    /// The owner is blocked in WaitForWork and wants one wake-up (guarded by _mutex).
    bool _waiting = false;
    /// The owner's wake-up: notified by the Post that finds it waiting, outside the lock, so
    /// the woken owner never has to wait for the lock the poster still holds. (A condition
    /// variable blocks in the kernel until notified; a semaphore's timed acquire in this
    /// standard library polls with sleeps of up to a few hundred microseconds instead.)
    std::condition_variable _wake;
    /// Posts between queuing their work and the end of their notify.
    std::atomic<int> _waking{0};
};

}  // namespace async
