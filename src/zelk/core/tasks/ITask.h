// A framework task: an asynchronous step with an order number, run by a TaskExecutor.
// Run() completes with true for success and false for failure; a task may also fail by
// letting an exception escape from its operation.
#pragma once

#include "async/Task.h"

namespace zelk::core {

class ITask {
public:
    static constexpr int NoOrder = 0;  ///< The order of a task that has no place of its own.

    virtual ~ITask() = default;
    /// The task's place in a sorted run: smaller runs earlier.
    virtual int Order() const = 0;
    /// Runs the step: true for success, false for a failure the executor reports; an exception fails the run
    /// with that error. Called once per run, on the executor's thread.
    virtual async::Task<bool> Run() = 0;
};

}  // namespace zelk::core
