// Runs a list of tasks strictly one after another, sorted by Order, stopping at the
// first failure. The callbacks report each step (the launch turns them into progress).
//
//   TaskExecutor executor;
//   executor.AddTask(std::make_shared<CheckForceUpdate>());
//   executor.BeforeDoActionCallback = [](int i, int total, std::type_index type) { ... };
//   bool ok = co_await executor.Run();
//
// An executor is itself a task (Order 0), so executors nest. A task that fails (false)
// ends the run with false after an error line; an exception from a task or a callback
// ends the run with that exception, without further lines or callbacks. Tasks added at
// the end during a run are run too, unsorted.
//
// Thread affinity: one thread, the main thread in the framework; the run resumes on the
// awaiting thread's dispatcher after each task. The executor must outlive its run.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "zelk/core/tasks/ITask.h"

namespace zelk::core {

class TaskExecutor : public ITask {
public:
    /// (index of the task about to run, number of tasks, the task's class).
    std::function<void(int current, int total, std::type_index taskType)> BeforeDoActionCallback;
    /// The same, plus the task's result.
    std::function<void(int current, int total, std::type_index taskType, bool result)> AfterDoActionCallback;

    /// Appends the task; no check for duplicates.
    void AddTask(std::shared_ptr<ITask> task);
    /// Removes every task. A run in progress stops after its running task, with that task's result.
    void Clear();

    int Order() const override { return 0; }
    /// Run(true).
    async::Task<bool> Run() override;
    /// Sorts the list by ascending Order first when `needSort` (the list stays sorted).
    async::Task<bool> Run(bool needSort);

private:
    std::vector<std::shared_ptr<ITask>> _tasks;
};

}  // namespace zelk::core
