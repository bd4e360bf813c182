/*
 * Turns a series of retried GET probes into one boolean task. Run gives the retry service a probe
 * and a give-up callback that share one completion, then returns that completion's task without
 * waiting; whichever callback settles it first decides the answer.
 */
#include "zelk/client/initlizers/tasks/RequireNetwork.h"

#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/event/NetworkErrorEvent.h"
#include "zelk/client/core/services/RetryTaskService.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/http/HttpUtils.h"

namespace zelk::client {

namespace {

// One probe. A free coroutine with its own copies: the retry service may drop the
// callable that started it.
async::Task<bool> Probe(std::string address, async::Promise<bool> completion) {
    auto get = core::HttpUtils::GetAsync(address, {}, RequireNetwork::TimeoutSeconds);
    const core::HttpResultPtr result = co_await std::move(get);
    // A missing result counts as a failed try, just like an unsuccessful one.
    if (result && result->IsSuccess()) {
        completion.TrySetResult(true);
        co_return true;
    }
    core::Log::Error("[RequireNetwork] Request network failed");
    co_return false;
}

}  // namespace

async::Task<bool> RequireNetwork::Run() {
    async::Promise<bool> completion;
    // Copied so that later tries depend neither on this object staying alive nor on changes to the
    // url field.
    const std::string address = url;
    RetryTaskService::Instance()->AddTask(
        MaxRetryCount, RetryDelaySeconds, [address, completion] { return Probe(address, completion); },
        [completion] {
            EventManager::Instance()->SendMessage(NetworkErrorEvent());
            completion.TrySetResult(false);
        });
    return completion.GetTask();
}

}  // namespace zelk::client
