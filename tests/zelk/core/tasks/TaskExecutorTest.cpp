/*
 * Runs small fake tasks through an executor and checks the order of starts, the callbacks, the log
 * lines and the final result. Each step appends to a shared trace when it starts, so the trace
 * shows which tasks were reached before the run ended. The run is itself a task: it waits for each
 * entry in turn, ends with false at the first false result, and passes on an exception. Most tests
 * use steps that finish at once; one uses a promise to hold the run open.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "async/Task.h"
#include "support/LogCapture.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/tasks/TaskExecutor.h"

namespace zelk::core::taskstest {

using Trace = std::vector<std::string>;
// Global because the executor calls Run without arguments; the fixture empties it before each
// test.
Trace started;

// A task that records its name when started and yields a fixed result.
template <class Self>
class Step : public ITask {
public:
    explicit Step(int order = NoOrder, bool result = true) : _order(order), _result(result) {}
    int Order() const override { return _order; }
    // The trace gets the order number as text, so tests tell steps apart by giving them distinct
    // orders. The returned task is already complete and never makes the executor wait.
    async::Task<bool> Run() override {
        started.push_back(std::to_string(_order));
        return async::FromResult(_result);
    }

private:
    int _order;
    bool _result;
};

// Inherited constructors keep the access they have in the base, so they are public despite the
// private section. Separate classes are needed because the log lines and the callbacks identify a
// task by its type.
class First : public Step<First> {
    using Step::Step;
};
class Second : public Step<Second> {
    using Step::Step;
};
class Third : public Step<Third> {
    using Step::Step;
};
class Fourth : public Step<Fourth> {
    using Step::Step;
};
class Fifth : public Step<Fifth> {
    using Step::Step;
};

class Broken : public ITask {
public:
    int Order() const override { return 0; }
    async::Task<bool> Run() override {
        // This makes Run a coroutine without suspending it. In a plain function the throw would
        // leave the call to Run directly instead of happening inside a coroutine body.
        co_await std::suspend_never{};
        throw InvalidOperationException("task broke");
    }
};

class Pending : public ITask {
public:
    int Order() const override { return 5; }
    // The task stays open until the test sets a value on the promise, which lets the test act in
    // the middle of a run.
    async::Task<bool> Run() override { return result.GetTask(); }
    async::Promise<bool> result;
};

class TaskExecutorTest : public ::testing::Test {
protected:
    void SetUp() override { started.clear(); }
    // Only for executors whose tasks all finish at once; a run that is still waiting fails the
    // expectation.
    static bool RunNow(TaskExecutor& executor, bool needSort = true) {
        auto run = executor.Run(needSort);
        EXPECT_TRUE(run.IsCompleted());
        return run.Get();
    }
    test::LogCapture log;
};

TEST_F(TaskExecutorTest, RunsSortedByOrderOrInInsertionOrder) {
    for (const bool needSort : {true, false}) {
        SCOPED_TRACE(needSort);
        started.clear();
        TaskExecutor executor;
        for (const int order : {60, 0, 31, 30, 10, 20, 50})
            executor.AddTask(std::make_shared<First>(order));
        EXPECT_TRUE(RunNow(executor, needSort));
        EXPECT_EQ(started, needSort ? (Trace{"0", "10", "20", "30", "31", "50", "60"})
                                    : (Trace{"60", "0", "31", "30", "10", "20", "50"}));
    }
}

TEST_F(TaskExecutorTest, StopsAtTheFirstFailureAfterReportingIt) {
    TaskExecutor executor;
    executor.AddTask(std::make_shared<First>(1));
    executor.AddTask(std::make_shared<Second>(2));
    executor.AddTask(std::make_shared<Third>(3, false));
    executor.AddTask(std::make_shared<Fourth>(4));
    executor.AddTask(std::make_shared<Fifth>(5));
    Trace calls;
    executor.BeforeDoActionCallback = [&](int current, int total, std::type_index) {
        calls.push_back("before " + std::to_string(current) + "/" + std::to_string(total));
    };
    // No task can have the type void, so a match at the end proves that the callback delivered the
    // type.
    std::type_index failedType = typeid(void);
    executor.AfterDoActionCallback = [&](int current, int total, std::type_index type, bool result) {
        calls.push_back("after " + std::to_string(current) + "/" + std::to_string(total) +
                        (result ? " ok" : " failed"));
        if (!result)
            failedType = type;
    };

    EXPECT_FALSE(RunNow(executor));
    EXPECT_EQ(started, (Trace{"1", "2", "3"}));
    // The index counts from 0 while the total covers all five tasks, even those never reached. The
    // failing task still gets its after call.
    EXPECT_EQ(calls, (Trace{"before 0/5", "after 0/5 ok", "before 1/5", "after 1/5 ok", "before 2/5",
                            "after 2/5 failed"}));
    EXPECT_EQ(failedType, std::type_index(typeid(Third)));
    EXPECT_EQ(
        log.Texts(ELogLevel::Info),
        (Trace{"[Zelk.Core] Begin Run Task: First", "[Zelk.Core] Run Task Completed: First, Result: True",
               "[Zelk.Core] Begin Run Task: Second", "[Zelk.Core] Run Task Completed: Second, Result: True",
               "[Zelk.Core] Begin Run Task: Third", "[Zelk.Core] Run Task Completed: Third, Result: False"}));
    // The failure adds an Error line on top of the usual completed line, which already says False.
    EXPECT_EQ(log.Texts(ELogLevel::Error), Trace{"[Zelk.Core] Run Task Third Failed"});
}

TEST_F(TaskExecutorTest, EmptyExecutorSucceedsWithoutCallbacks) {
    TaskExecutor executor;
    int calls = 0;
    executor.BeforeDoActionCallback = [&](int, int, std::type_index) { ++calls; };
    executor.AfterDoActionCallback = [&](int, int, std::type_index, bool) { ++calls; };
    EXPECT_TRUE(RunNow(executor));
    EXPECT_EQ(calls, 0);
    // An executor is a task too, and its order of 0 decides where it lands when it is nested in
    // another one.
    EXPECT_EQ(executor.Order(), 0);
}

TEST_F(TaskExecutorTest, EscapingErrorFailsTheRunWithoutCompletedLineOrAfterCallback) {
    TaskExecutor executor;
    executor.AddTask(std::make_shared<First>(1));
    executor.AddTask(std::make_shared<Broken>());
    executor.AddTask(std::make_shared<Second>(2));
    bool afterBroken = false;
    executor.AfterDoActionCallback = [&](int current, int, std::type_index, bool) {
        afterBroken |= current == 1;
    };

    // Sorting is off because Broken has order 0 and would move to the front; in insertion order it
    // sits at index 1, between two good steps.
    auto run = executor.Run(false);
    ASSERT_TRUE(run.IsCompleted());
    try {
        // Get rethrows what the task threw, so the original type and message reach the caller.
        run.Get();
        ADD_FAILURE() << "the run succeeded";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), "task broke");
    }
    EXPECT_EQ(started, Trace{"1"});
    EXPECT_FALSE(afterBroken);
    EXPECT_TRUE(log.Contains(ELogLevel::Info, "Begin Run Task: Broken"));
    EXPECT_FALSE(log.Contains(ELogLevel::Info, "Completed: Broken"));
    // The executor writes no Error line for an exception; the caller learns of it only through the
    // run's task.
    EXPECT_TRUE(log.Texts(ELogLevel::Error).empty());
}

TEST_F(TaskExecutorTest, WaitsForEachTaskAndRunsTasksAddedDuringTheRun) {
    TaskExecutor executor;
    auto pending = std::make_shared<Pending>();
    executor.AddTask(std::make_shared<First>(1));
    executor.AddTask(pending);
    // Sorted order is 1 and then 5, so the first step has run and the executor now waits on the
    // pending task.
    auto run = executor.Run();
    EXPECT_FALSE(run.IsCompleted());
    EXPECT_EQ(started, Trace{"1"});

    // With order -5 it would sort to the front, but sorting was done when the run began, so it
    // runs last.
    executor.AddTask(std::make_shared<Second>(-5));  // at the end, unsorted
    // Setting the result continues the waiting run inside this call, which is why the run is
    // complete on the next line.
    pending->result.SetResult(true);
    ASSERT_TRUE(run.IsCompleted());
    EXPECT_TRUE(run.Get());
    EXPECT_EQ(started, (Trace{"1", "-5"}));
}

TEST_F(TaskExecutorTest, ExecutorNestsAsATask) {
    auto inner = std::make_shared<TaskExecutor>();
    inner->AddTask(std::make_shared<First>(2));
    // Sorted, this failing step with order 1 comes before the one with order 2. The inner run
    // therefore ends after a single start, and its false result stops the outer run before its
    // order 5 step.
    inner->AddTask(std::make_shared<Second>(1, false));
    TaskExecutor outer;
    outer.AddTask(std::make_shared<Third>(5));
    outer.AddTask(inner);  // Order 0: runs first
    EXPECT_FALSE(RunNow(outer));
    EXPECT_EQ(started, (Trace{"1"}));
    // The failure is reported at each level, innermost first; the outer line names the nested
    // executor by its own type.
    EXPECT_EQ(log.Texts(ELogLevel::Error),
              (Trace{"[Zelk.Core] Run Task Second Failed", "[Zelk.Core] Run Task TaskExecutor Failed"}));
}

}  // namespace zelk::core::taskstest
