// Eager coroutine tasks. Calling a function that returns `Task<T>` starts it at once, like
// an async method; `co_await` suspends until it completes and hands over its value or
// rethrows its error. `Promise<T>` is a completion source for work that finishes through
// a callback. `WhenAll` joins several tasks.
//
//   async::Task<int> Fetch();
//   async::Task<> Run() {
//       int n = co_await Fetch();           // resumes on this thread's dispatcher
//       async::Promise<bool> done;
//       StartSomething([done](bool ok) { done.SetResult(ok); });
//       bool ok = co_await done.GetTask();
//   }
//
// Thread affinity: a task may complete on any thread. `co_await` captures the awaiting thread's
// `Dispatcher::Current()`; a completion on another thread posts the resumption there, and
// without a dispatcher the awaiter resumes inline on the completing thread. The capture is
// a plain pointer: that dispatcher must outlive the await and run what is posted to it
// (the lifetime rule in Dispatcher.h). Completions on the awaiter's own thread resume by
// symmetric transfer, so long synchronous chains do not grow the stack.
//
// Lifetime: a task has at most one awaiter at a time; once complete it can be awaited (or
// `Get()`) any number of times. An await holds its own reference on the awaited frame, so
// the `Task` object may be reset or destroyed while it is awaited. Dropping a `Task` does
// not cancel the work: the coroutine runs on and frees itself when done.
//
// Errors: a task that fails and whose error nobody observed (no `co_await`, no `Get()`)
// reports the error to the unobserved-error handler.
#pragma once

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/Dispatcher.h"

namespace async {

/// Receives the error of every failed task that nobody observed. Replaceable; the engine
/// routes it to its error log. nullptr restores the default (a line on standard error).
using UnobservedErrorHandler = std::function<void(std::exception_ptr)>;
void SetUnobservedErrorHandler(UnobservedErrorHandler handler);
void ReportUnobservedError(const std::exception_ptr& error);

/// The error of a task whose `Promise` was destroyed without a result.
class BrokenPromise : public std::logic_error {
public:
    BrokenPromise() : std::logic_error("promise destroyed without a result") {}
};

template <class T = void>
class Task;

namespace detail {

enum class TaskState : int { Running, Awaited, Done };

class TaskPromiseBase {
public:
    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
            return self.promise().OnFinal(self);
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept { _error = std::current_exception(); }

    bool IsDone() const noexcept { return _state.load(std::memory_order_acquire) == TaskState::Done; }

    /// Registers the awaiter. Returns false when the task completed meanwhile (the awaiter
    /// then goes on without suspending).
    bool TryAwait(std::coroutine_handle<> continuation) {
        if (_state.load(std::memory_order_acquire) == TaskState::Awaited) {
            throw std::logic_error("async::Task awaited by two awaiters at once");
        }
        _continuation = continuation;
        _dispatcher = Dispatcher::Current();
        _thread = std::this_thread::get_id();
        TaskState expected = TaskState::Running;
        return _state.compare_exchange_strong(expected, TaskState::Awaited, std::memory_order_acq_rel,
                                              std::memory_order_acquire);
    }

    /// References are held by the running coroutine, by each `Task` handle and by each
    /// await in progress; the last one released destroys the frame.
    void AddRef() noexcept { _refs.fetch_add(1, std::memory_order_relaxed); }
    void Release(std::coroutine_handle<> frame) noexcept {
        if (_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (_error && !_observed)
                ReportUnobservedError(_error);
            frame.destroy();
        }
    }

protected:
    void RethrowIfFailed() {
        _observed = true;
        if (_error)
            std::rethrow_exception(_error);
    }

private:
    std::coroutine_handle<> OnFinal(std::coroutine_handle<> self) noexcept {
        const TaskState previous = _state.exchange(TaskState::Done, std::memory_order_acq_rel);
        std::coroutine_handle<> next = std::noop_coroutine();
        if (previous == TaskState::Awaited) {
            const auto continuation = _continuation;
            if (_dispatcher == nullptr || _thread == std::this_thread::get_id()) {
                next = continuation;
            } else {
                _dispatcher->Post([continuation] { continuation.resume(); });
            }
        }
        Release(self);  // may destroy this frame: touch no member after it
        return next;
    }

    std::atomic<TaskState> _state{TaskState::Running};
    std::atomic<int> _refs{2};  // the running coroutine's and the first handle's
    std::coroutine_handle<> _continuation;
    Dispatcher* _dispatcher = nullptr;
    std::thread::id _thread;
    std::exception_ptr _error;
    bool _observed = false;
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    Task<T> get_return_object() noexcept;

    template <class U = T, class = std::enable_if_t<std::is_convertible_v<U&&, T>>>
    void return_value(U&& value) noexcept(std::is_nothrow_constructible_v<T, U&&>) {
        _value.emplace(std::forward<U>(value));
    }

    T& Result() {
        RethrowIfFailed();
        return *_value;
    }

private:
    std::optional<T> _value;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void Result() { RethrowIfFailed(); }
};

}  // namespace detail

template <class T>
class Task {
public:
    /// The coroutine promise type, for the compiler; not for direct use.
    using promise_type = detail::TaskPromise<T>;
    /// The coroutine handle this task owns a reference on.
    using Handle = std::coroutine_handle<promise_type>;
    /// The result type (`void` for `Task<>`).
    using value_type = T;

    Task() noexcept = default;
    /// Adopts one reference on the frame of `handle`; used by the promise, not by callers.
    explicit Task(Handle handle) noexcept : _handle(handle) {}
    /// Takes over `other`'s reference; `other` becomes invalid.
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    /// Releases this task's frame (without cancelling its work) and takes over `other`'s.
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    /// False for a default-constructed or moved-from task.
    bool Valid() const noexcept { return static_cast<bool>(_handle); }
    /// True once the coroutine has finished, with a value or an error; false for an invalid task. Safe from
    /// any thread.
    bool IsCompleted() const noexcept { return _handle && _handle.promise().IsDone(); }

    /// The result of a completed task (or its error, rethrown).
    decltype(auto) Get() & {
        CheckCompleted();
        return _handle.promise().Result();
    }
    /// The result of a completed temporary task, moved out (or its error, rethrown). Throws std::logic_error
    /// "async::Task is not completed" when it has not finished.
    decltype(auto) Get() && {
        CheckCompleted();
        if constexpr (std::is_void_v<T>) {
            _handle.promise().Result();
        } else {
            return T(std::move(_handle.promise().Result()));
        }
    }

    /// Awaiting an lvalue task copies its value and leaves the task as it is. The awaiter
    /// holds a reference of its own, so resetting the task meanwhile frees nothing.
    struct Awaiter {
        /// A second handle on the awaited frame, held for the length of the await.
        Task shared;
        /// True when the task already completed, so the await does not suspend.
        bool await_ready() const noexcept { return shared._handle.promise().IsDone(); }
        /// Registers the awaiting coroutine; false when the task completed meanwhile. Throws std::logic_error
        /// "async::Task awaited by two awaiters at once" when another await is in progress.
        bool await_suspend(std::coroutine_handle<> continuation) {
            return shared._handle.promise().TryAwait(continuation);
        }
        /// A copy of the value, or the task's error rethrown.
        T await_resume() { return static_cast<T>(shared._handle.promise().Result()); }
    };
    /// Awaiting an rvalue task consumes it: the value is moved out and the awaited frame is
    /// released as soon as the awaiting expression ends, so chains of tasks that each await
    /// the previous one do not keep (and later recursively free) every frame.
    struct ConsumingAwaiter {
        /// The awaited task itself, moved in; released when the awaiting expression ends.
        Task task;
        /// True when the task already completed, so the await does not suspend.
        bool await_ready() const noexcept { return task._handle.promise().IsDone(); }
        /// Registers the awaiting coroutine; false when the task completed meanwhile. Throws std::logic_error
        /// "async::Task awaited by two awaiters at once" when another await is in progress.
        bool await_suspend(std::coroutine_handle<> continuation) {
            return task._handle.promise().TryAwait(continuation);
        }
        /// The value, moved out, or the task's error rethrown.
        T await_resume() {
            if constexpr (std::is_void_v<T>) {
                task._handle.promise().Result();
            } else {
                return std::move(task._handle.promise().Result());
            }
        }
    };
    /// Awaits a named task without consuming it (see `Awaiter`). Throws std::logic_error "async::Task is
    /// empty" for an invalid task.
    Awaiter operator co_await() & { return Awaiter{Share()}; }
    /// Awaits a temporary or moved task and consumes it (see `ConsumingAwaiter`). Throws std::logic_error
    /// "async::Task is empty" for an invalid task.
    ConsumingAwaiter operator co_await() && {
        Checked();
        return ConsumingAwaiter{std::move(*this)};
    }

private:
    Handle Checked() const {
        if (!_handle)
            throw std::logic_error("async::Task is empty");
        return _handle;
    }
    /// A second handle on the same frame.
    Task Share() const {
        const Handle handle = Checked();
        handle.promise().AddRef();
        return Task(handle);
    }
    void CheckCompleted() const {
        if (!IsCompleted())
            throw std::logic_error("async::Task is not completed");
    }
    void Reset() noexcept {
        if (_handle) {
            const Handle handle = std::exchange(_handle, {});
            handle.promise().Release(handle);
        }
    }

    Handle _handle;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Ready-made tasks.

template <class T>
Task<std::decay_t<T>> FromResult(T value) {
    co_return std::move(value);
}

inline Task<> CompletedTask() {
    co_return;
}

template <class T = void>
Task<T> FromException(std::exception_ptr error) {
    co_await std::suspend_never{};
    std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------------------
// Completion source.

namespace detail {

template <class T>
struct SourceState {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::mutex mutex;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool taskGiven = false;  // a move-only value goes to one task

    bool IsSet() const { return value.has_value() || error != nullptr; }

    template <class Store>
    bool Complete(Store&& store) {
        std::vector<std::coroutine_handle<>> ready;
        {
            std::lock_guard lock(mutex);
            if (IsSet())
                return false;
            store(*this);
            ready.swap(waiters);
        }
        for (auto waiter : ready)
            waiter.resume();
        return true;
    }
};

template <class T>
struct SourceAwaiter {
    std::shared_ptr<SourceState<T>> state;
    bool await_ready() {
        std::lock_guard lock(state->mutex);
        return state->IsSet();
    }
    bool await_suspend(std::coroutine_handle<> waiter) {
        std::lock_guard lock(state->mutex);
        if (state->IsSet())
            return false;
        state->waiters.push_back(waiter);
        return true;
    }
    T await_resume() {
        std::lock_guard lock(state->mutex);
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (std::is_copy_constructible_v<T>) {
            return *state->value;
        } else {
            return std::move(*state->value);
        }
    }
};

template <class T>
Task<T> AwaitSource(std::shared_ptr<SourceState<T>> state) {
    // The awaiter is a named local: GCC 12 mishandles the lifetime of a braced temporary
    // awaiter inside `co_return co_await`, releasing the state one time too many.
    SourceAwaiter<T> awaiter{state};
    if constexpr (std::is_void_v<T>) {
        co_await awaiter;
    } else {
        co_return co_await awaiter;
    }
}

// Shared by every copy of one Promise; when the last copy goes without a result, the
// waiting tasks fail with BrokenPromise instead of hanging forever.
template <class T>
struct SourceOwner {
    std::shared_ptr<SourceState<T>> state = std::make_shared<SourceState<T>>();
    ~SourceOwner() {
        state->Complete([](SourceState<T>& s) { s.error = std::make_exception_ptr(BrokenPromise()); });
    }
};

}  // namespace detail

/// Completion source of a `Task<T>`. Copies share one result. The first `SetResult` /
/// `SetException` wins; later ones throw (the `Try` forms return false). Waiting tasks
/// resume inline on the thread that sets the result and from there return to their
/// awaiters' dispatchers. Safe from any thread. A copyable value is copied to every task;
/// a move-only value moves to the one task there can be.
template <class T = void>
class Promise {
public:
    Promise() : _owner(std::make_shared<detail::SourceOwner<T>>()) {}

    /// A task that completes with this promise's result. May be called more than once,
    /// except for a move-only `T`: then a second call throws std::logic_error
    /// "async::Promise of a move-only type has one task".
    Task<T> GetTask() const {
        if constexpr (!std::is_void_v<T> && !std::is_copy_constructible_v<T>) {
            std::lock_guard lock(_owner->state->mutex);
            if (std::exchange(_owner->state->taskGiven, true)) {
                throw std::logic_error("async::Promise of a move-only type has one task");
            }
        }
        return detail::AwaitSource<T>(_owner->state);
    }
    /// True once a result or an error has been set.
    bool IsSet() const {
        std::lock_guard lock(_owner->state->mutex);
        return _owner->state->IsSet();
    }

    /// Completes the task with `value` and resumes its waiters on this thread; false (and `value` discarded)
    /// when it was already completed.
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    bool TrySetResult(U value) const {
        return _owner->state->Complete([&](auto& s) { s.value.emplace(std::move(value)); });
    }
    /// Completes the task and resumes its waiters on this thread; false when it was already completed.
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    bool TrySetResult() const {
        return _owner->state->Complete([](auto& s) { s.value.emplace(true); });
    }
    /// As `TrySetResult(value)`, but throws std::logic_error "async::Promise already completed" when it was
    /// already completed.
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    void SetResult(U value) const {
        if (!TrySetResult(std::move(value)))
            throw std::logic_error("async::Promise already completed");
    }
    /// As `TrySetResult()`, but throws std::logic_error "async::Promise already completed" when it was
    /// already completed.
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    void SetResult() const {
        if (!TrySetResult())
            throw std::logic_error("async::Promise already completed");
    }

    /// Fails the task with `error` and resumes its waiters on this thread, which see it rethrown; false when
    /// it was already completed.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): moved into the state inside the lambda
    bool TrySetException(std::exception_ptr error) const {
        return _owner->state->Complete([&](auto& s) { s.error = std::move(error); });
    }
    /// As `TrySetException`, but throws std::logic_error "async::Promise already completed" when it was
    /// already completed.
    void SetException(std::exception_ptr error) const {
        if (!TrySetException(std::move(error)))
            throw std::logic_error("async::Promise already completed");
    }

private:
    std::shared_ptr<detail::SourceOwner<T>> _owner;
};

// ---------------------------------------------------------------------------------------
// Joining.

namespace detail {
// A join keeps its first error; the later ones would be lost, so they are reported.
inline void KeepFirstError(std::exception_ptr& first, std::exception_ptr error) {
    if (!first) {
        first = std::move(error);
    } else {
        ReportUnobservedError(error);
    }
}
}  // namespace detail

/// Completes when every task has completed: with their values in order, or with the
/// first error (in list order) once all are done. The errors after the first go to the
/// unobserved-error handler.
template <class T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> values;
    values.reserve(tasks.size());
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            values.push_back(co_await std::move(task));
        } catch (...) {
            detail::KeepFirstError(first, std::current_exception());
        }
    }
    if (first)
        std::rethrow_exception(first);
    co_return values;
}

inline Task<> WhenAll(std::vector<Task<>> tasks) {
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            detail::KeepFirstError(first, std::current_exception());
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// ---------------------------------------------------------------------------------------
// Driving a task from a thread that owns a ManualDispatcher (tests, tools, simple loops).

/// Runs `dispatcher`'s work until `task` completes, then returns its result (or rethrows
/// its error). Throws std::runtime_error when `timeout` passes first.
template <class T>
T RunUntilComplete(Task<T>& task, ManualDispatcher& dispatcher,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (!task.IsCompleted()) {
        dispatcher.RunPending();
        if (task.IsCompleted())
            break;
        const auto now = Clock::now();
        if (now >= deadline)
            throw std::runtime_error("async::RunUntilComplete timed out");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        dispatcher.WaitForWork(std::min(left, std::chrono::milliseconds(5)));
    }
    if constexpr (std::is_void_v<T>) {
        task.Get();
    } else {
        return task.Get();
    }
}

template <class T>
T RunUntilComplete(Task<T>&& task, ManualDispatcher& dispatcher,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Task<T> owned = std::move(task);
    return RunUntilComplete(owned, dispatcher, timeout);
}

}  // namespace async
