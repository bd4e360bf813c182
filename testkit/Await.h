// `Await`: drives a task to its end from the thread that owns its dispatcher, for tests and
// tools that run a `ManualDispatcher` themselves.
//
//   async::ManualDispatcher main;
//   async::ScopedDispatcher current(main);
//   const auto result = zelk::test::Await(main, package->InitializeAsync(p));
//
// Thread affinity: call it on the thread that runs `dispatcher`.
#pragma once

#include <chrono>
#include <type_traits>

#include "async/Task.h"

namespace zelk::test {

/// Runs `dispatcher`'s work until `task` completes (async::RunUntilComplete: it throws
/// std::runtime_error once `timeout` passes first), then the work the completion posted,
/// and returns the task's result or rethrows its error.
template <class T>
T Await(async::ManualDispatcher& dispatcher, async::Task<T> task,
        std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    async::RunUntilComplete(task, dispatcher, timeout);
    dispatcher.RunPending();
    if constexpr (std::is_void_v<T>)
        task.Get();
    else
        return task.Get();
}

}  // namespace zelk::test
