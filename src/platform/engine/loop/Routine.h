// Frame-driven routines: coroutines stepped once per frame by the frame loop, waiting in
// scaled game time, real time, for a frame, or for a condition.
//
//   engine::Routine Blink(GameObject* o) {
//       for (;;) {
//           o->SetActive(!o->ActiveSelf());
//           co_yield engine::WaitForSeconds(0.5f);   // scaled by Time::TimeScale()
//       }
//   }
//   auto handle = host->StartRoutine(Blink(o));   // runs at once up to its first wait
//
// Thread affinity: main thread only. A routine ends when its body returns, when it is
// stopped, or when its host component is destroyed; an error escaping its body or its
// `WaitUntil` condition is written to the engine's exception log and ends it (the frame
// goes on). A routine only yields waits: it cannot `co_await` (the frame loop would step
// it while it still waited), so awaiting is a compile-time error; work that awaits belongs
// in an `async::Task`.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

namespace detail {
template <class>
inline constexpr bool kRoutineCannotAwait = false;
}  // namespace detail

/// What a routine waits for before its next step.
struct Wait {
    /// The next frame, scaled seconds, unscaled real seconds, or a condition.
    enum class Kind { NextFrame, Seconds, SecondsRealtime, Until };
    Kind kind = Kind::NextFrame;  ///< What is waited for.
    double seconds = 0;           ///< How long, for Seconds and SecondsRealtime.
    std::function<bool()> until;  ///< The condition, for Until; the routine goes on once it returns true.
};

inline Wait NextFrame() {
    return {};
}
/// Scaled game time (affected by the time scale).
inline Wait WaitForSeconds(float seconds) {
    return {Wait::Kind::Seconds, seconds, {}};
}
inline Wait WaitForSecondsRealtime(float seconds) {
    return {Wait::Kind::SecondsRealtime, seconds, {}};
}
/// Checked once per frame, from the next frame on. A condition that throws ends the routine.
inline Wait WaitUntil(std::function<bool()> condition) {
    return {Wait::Kind::Until, 0, std::move(condition)};
}

/// A frame-driven routine: a coroutine that yields `Wait`s and is stepped once per frame
/// by the frame loop while its host component lives. Main thread only; it cannot await.
class Routine {
public:
    /// The coroutine promise type, for the compiler; not for direct use.
    struct promise_type {
        /// The wait the routine last yielded.
        Wait wait;
        /// The error that escaped the body, if any; the frame loop logs it and ends the routine.
        std::exception_ptr error;

        /// The routine object of a new coroutine.
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        /// Suspends at once: the body first runs when the routine is started on a host.
        std::suspend_always initial_suspend() noexcept { return {}; }
        /// Stays suspended at the end, so the frame loop sees that the routine has finished.
        std::suspend_always final_suspend() noexcept { return {}; }
        /// Records `w` and suspends until the frame loop finds it satisfied.
        std::suspend_always yield_value(Wait w) {
            wait = std::move(w);
            return {};
        }
        /// The body finished.
        void return_void() noexcept {}
        /// Keeps the escaping error in `error`.
        void unhandled_exception() noexcept { error = std::current_exception(); }

        // Passes the operand through only so that the assertion is the one diagnostic.
        /// Rejects `co_await` in a routine at compile time.
        template <class Awaitable>
        Awaitable&& await_transform(Awaitable&& awaitable) {
            static_assert(
                detail::kRoutineCannotAwait<Awaitable>,
                "an engine::Routine cannot co_await: yield a wait (co_yield engine::WaitUntil(...)), "
                "or use an async::Task for work that awaits");
            return std::forward<Awaitable>(awaitable);
        }
    };
    /// The coroutine handle a routine owns.
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    /// Takes ownership of `h`.
    explicit Routine(Handle h) : _handle(h) {}
    /// Takes over `o`'s coroutine; `o` becomes invalid.
    Routine(Routine&& o) noexcept : _handle(std::exchange(o._handle, {})) {}
    /// Destroys this routine's coroutine (unrun or suspended) and takes over `o`'s.
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_handle)
                _handle.destroy();
            _handle = std::exchange(o._handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_handle)
            _handle.destroy();
    }

    /// Gives up ownership of the coroutine (to the frame loop); the routine becomes invalid.
    Handle Release() { return std::exchange(_handle, {}); }
    /// False for a default-constructed, moved-from or released routine.
    bool Valid() const { return static_cast<bool>(_handle); }

private:
    Handle _handle;
};

/// Identifies a started routine; 0 is no routine (it finished before its first wait).
using RoutineHandle = uint64_t;

}  // namespace engine
