// Engine frames run by a test until something holds: a condition, or the completion of a
// task that frames drive (timers, the main-thread queue, worker results taken per frame).
//
//   ASSERT_TRUE(zelk::test::FramesUntil([&] { return panel != nullptr; }, 10));
//   auto handle = zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("Config/Tips"));
//
// Thread affinity: the main thread (the one that steps the frame loop).
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "async/Task.h"
#include "platform/engine/loop/FrameLoop.h"

namespace zelk::test {

/// Frames of `step` game seconds, with a short real pause for worker threads, until `done`
/// holds or `wallSeconds` of real time passed; whether it holds.
inline bool FramesUntil(const std::function<bool()>& done, double wallSeconds = 20, float step = 0.05f) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        engine::FrameLoop::Step(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Frames of 16 ms game time until `task` completes, then its result (or its error).
/// Throws std::runtime_error when `wallSeconds` of real time pass first.
template <class T>
T AwaitFrames(async::Task<T>& task, double wallSeconds = 30) {
    if (!FramesUntil([&] { return task.IsCompleted(); }, wallSeconds, 0.016f))
        throw std::runtime_error("the task did not complete in " + std::to_string(wallSeconds) +
                                 " s of frames");
    if constexpr (std::is_void_v<T>)
        task.Get();
    else
        return task.Get();
}
/// The same for a task the caller does not keep.
template <class T>
T AwaitFrames(async::Task<T>&& task, double wallSeconds = 30) {
    async::Task<T> owned = std::move(task);
    return AwaitFrames(owned, wallSeconds);
}

}  // namespace zelk::test
