// A framework task that checks that an address answers: a GET with a 2-second time-out,
// retried by the retry task service up to 3 times, 2 seconds apart. When every try
// failed it sends one NetworkErrorEvent (the launch screen then offers only quitting)
// and completes with false; the first answer with success completes it with true.
//
//   executor.AddTask(std::make_shared<RequireNetwork>(5, "https://example.invalid/ping"));
//
// Needs RetryTaskService and EventManager. Thread affinity: main thread only.
#pragma once

#include <string>

#include "zelk/core/tasks/ITask.h"

namespace zelk::client {

class RequireNetwork : public core::ITask {
public:
    static constexpr int MaxRetryCount = 3;           ///< Retries after the first try.
    static constexpr float RetryDelaySeconds = 2.0f;  ///< Seconds between tries.
    static constexpr int TimeoutSeconds = 2;          ///< Time-out of each try's GET.

    /// A check of `url` that runs at `order` among the executor's tasks.
    RequireNetwork(int order, std::string url) : url(std::move(url)), _order(order) {}

    int Order() const override { return _order; }
    /// Changes the task's place among the executor's tasks; set it before the executor runs.
    void SetOrder(int order) { _order = order; }
    /// Starts the tries; true on the first successful answer, false (after one NetworkErrorEvent) when every
    /// try failed.
    async::Task<bool> Run() override;

    /// The address checked; read when `Run` starts.
    std::string url;

private:
    int _order;
};

}  // namespace zelk::client
