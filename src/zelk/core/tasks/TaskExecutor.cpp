/*
 * Runs the tasks one at a time in a coroutine and reports each step through the log and the two
 * callbacks. The loop reads the live list by index and checks its size on each pass, so tasks
 * appended or cleared during a run take effect.
 */
#include "zelk/core/tasks/TaskExecutor.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::core {

void TaskExecutor::AddTask(std::shared_ptr<ITask> task) {
    _tasks.push_back(std::move(task));
}

void TaskExecutor::Clear() {
    _tasks.clear();
}

async::Task<bool> TaskExecutor::Run() {
    return Run(true);
}

async::Task<bool> TaskExecutor::Run(bool needSort) {
    if (needSort) {
        // std::sort is not stable, so tasks with equal Order may run in any order among
        // themselves; Run(false) keeps the order of adding.
        std::sort(_tasks.begin(), _tasks.end(), [](const auto& a, const auto& b) {
            if (!a || !b)
                return static_cast<bool>(b) && !a;  // null tasks first; they fail the run below
            return a->Order() < b->Order();
        });
    }
    for (std::size_t i = 0; i < _tasks.size(); ++i) {
        // Held for the whole step: Clear() during the run must not free a running task.
        const std::shared_ptr<ITask> task = _tasks[i];
        if (!task)
            throw NullReferenceException("The task list holds a null task.");
        const ITask& taskRef = *task;
        // typeid on a reference to a polymorphic object gives its real class, not ITask.
        const std::type_index type(typeid(taskRef));
        const std::string name = CommonUtils::GetTypeName(type);
        const int current = static_cast<int>(i);
        Log::Info("[Zelk.Core] Begin Run Task: " + name);
        if (BeforeDoActionCallback)
            BeforeDoActionCallback(current, static_cast<int>(_tasks.size()), type);
        const bool result = co_await task->Run();
        if (AfterDoActionCallback)
            AfterDoActionCallback(current, static_cast<int>(_tasks.size()), type, result);
        Log::Info(
            fmt::format("[Zelk.Core] Run Task Completed: {0}, Result: {1}", name, result ? "True" : "False"));
        if (!result) {
            Log::Error("[Zelk.Core] Run Task " + name + " Failed");
            co_return false;
        }
    }
    // An empty list also ends here and counts as success.
    co_return true;
}

}  // namespace zelk::core
