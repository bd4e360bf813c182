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
    static constexpr int MaxRetryCount = 3;
    static constexpr float RetryDelaySeconds = 2.0f;
    static constexpr int TimeoutSeconds = 2;

    RequireNetwork(int order, std::string url) : url(std::move(url)), _order(order) {}

    int Order() const override { return _order; }
    void SetOrder(int order) { _order = order; }
    async::Task<bool> Run() override;

    std::string url;

private:
    int _order;
};

}  // namespace zelk::client
