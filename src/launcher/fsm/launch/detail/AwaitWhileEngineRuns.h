// Waits for a completion source for as long as the framework engine lives. Launch steps
// wait for things that may never come (the user's choice on a panel, the go-ahead of a
// download); when the application ends first, the engine's root object goes and the wait
// fails with async::BrokenPromise, so the waiting chain of tasks unwinds and frees itself
// instead of outliving the application.
//
//   async::Promise<bool> done;
//   bool ok = co_await AwaitWhileEngineRuns(done);
//
// Thread affinity: main thread only, after Engine::Initialize.
#pragma once

#include <utility>

#include "async/Task.h"
#include "platform/engine/Routine.h"
#include "zelk/client/Engine.h"

namespace launch_detail {

template <class T>
struct BreakOnExit {
    async::Promise<T> source;
    ~BreakOnExit() { source.TrySetException(std::make_exception_ptr(async::BrokenPromise())); }
};

template <class T>
engine::Routine HoldUntilEngineEnds(async::Promise<T> source) {
    const BreakOnExit<T> guard{std::move(source)};
    for (;;)
        co_yield engine::WaitUntil([] { return false; });
}

}  // namespace launch_detail

template <class T>
async::Task<T> AwaitWhileEngineRuns(async::Promise<T> source) {
    const auto watch = zelk::client::Engine::StartRoutine(launch_detail::HoldUntilEngineEnds(source));
    if constexpr (std::is_void_v<T>) {
        co_await source.GetTask();
        zelk::client::Engine::StopRoutine(watch);
    } else {
        T value = co_await source.GetTask();
        zelk::client::Engine::StopRoutine(watch);
        co_return value;
    }
}
