// Runs an asynchronous attempt and, while it reports failure, runs it again after a
// delay, up to a maximum number of retries.
//
//   RetryTaskService::Instance()->AddTask(3, 1.0f, [] { return Upload(); },
//                                         [] { ShowUploadFailed(); });
//
// maxRetryCount N >= 0: at most N + 1 attempts, `delayTime` seconds apart, then the
// failure callback; -1: until an attempt succeeds; any other negative value: one
// attempt, then the failure callback. An attempt that throws (or whose task fails) ends
// the sequence without the failure callback; the error reaches the engine's exception
// log as an unobserved task error. A sequence has no handle: it cannot be cancelled.
//
// Created after DelayTaskService ("RetryTaskService depends on DelayTaskService"
// otherwise). Thread affinity: main thread only; attempts start on the main thread and
// their results are handled there (the await resumes on the main dispatcher).
#pragma once

#include <functional>

#include "async/Task.h"
#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"

namespace zelk::client {

class RetryTaskService : public ModuleSingleton<RetryTaskService>, public IModule {
public:
    /// One try, started on the main thread; its task completes with true for success, false for a failure
    /// worth retrying.
    using Attempt = std::function<async::Task<bool>()>;

    /// Starts the sequence now with the first attempt; returns before it ends.
    void AddTask(int maxRetryCount, float delayTime, Attempt attempt,
                 std::function<void()> retryFailedCallback);

    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    /// One attempt and what follows it; the returned task is dropped by the caller.
    async::Task<> AddTask(int curRetryCount, int maxRetryCount, float delayTime, Attempt attempt,
                          std::function<void()> retryFailedCallback);
};

}  // namespace zelk::client
