/*
 * Drives each retry sequence as a chain of short coroutines: one awaits a single attempt and, on
 * failure, either books the next through DelayTaskService or calls the failure callback. The retry
 * count travels in the arguments, so the service itself stores nothing about running sequences.
 */
#include "zelk/client/core/services/RetryTaskService.h"

#include "zelk/client/Engine.h"
#include "zelk/client/core/services/DelayTaskService.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client {

void RetryTaskService::AddTask(int maxRetryCount, float delayTime, Attempt attempt,
                               std::function<void()> retryFailedCallback) {
    // Detached: a failure of the sequence surfaces as an unobserved task error.
    [[maybe_unused]] auto sequence =
        AddTask(0, maxRetryCount, delayTime, std::move(attempt), std::move(retryFailedCallback));
}

async::Task<> RetryTaskService::AddTask(int curRetryCount, int maxRetryCount, float delayTime,
                                        Attempt attempt, std::function<void()> retryFailedCallback) {
    const bool succeeded = co_await attempt();
    if (succeeded)
        co_return;
    // The count starts at 0. With a maximum of 2, failures at 0 and 1 book another attempt and the
    // failure at 2 falls through to the callback, three attempts in all.
    if (maxRetryCount == -1 || curRetryCount < maxRetryCount) {
        // The lambda copies the attempt and callback because this coroutine ends, and its
        // parameters with it, before the delay runs out.
        DelayTaskService::Instance()->AddTask(delayTime, [this, next = curRetryCount + 1, maxRetryCount,
                                                          delayTime, attempt, retryFailedCallback] {
            [[maybe_unused]] auto sequence =
                AddTask(next, maxRetryCount, delayTime, attempt, retryFailedCallback);
        });
        co_return;
    }
    if (retryFailedCallback)
        retryFailedCallback();
}

void RetryTaskService::OnCreate(const std::any&) {
    if (!Engine::Contains("DelayTaskService"))
        throw core::Exception("RetryTaskService depends on DelayTaskService");
}

void RetryTaskService::OnUpdate() {}
void RetryTaskService::OnDestroy() {}

}  // namespace zelk::client
