/*
 * Exercises eager coroutine tasks, the promises that settle them by hand, WhenAll and the manual
 * dispatcher. A typical test holds a task pending with a Promise, starts a coroutine that awaits
 * it, then settles the promise and checks what the awaiter received. With a dispatcher installed,
 * a completion from another thread only queues the resumption, and the test has to pump it;
 * without one, the awaiter resumes inside SetResult. Errors that no one reads go to a handler,
 * which UnobservedCapture installs for the length of a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "async/Task.h"

namespace async {
namespace {

using namespace std::chrono_literals;

Task<int> Value(int v) {
    co_return v;
}
// The co_return is never reached, but it makes this a coroutine. Without it the exception would
// leave the call itself instead of being stored in the returned task.
Task<int> Fail(const char* what) {
    throw std::runtime_error(what);
    co_return 0;
}
// Both tasks are taken by value, so this frame owns them while it waits. An error from either
// await ends this coroutine too and becomes its own result.
Task<int> Add(Task<int> a, Task<int> b) {
    co_return co_await std::move(a) + co_await std::move(b);
}

// Collects unobserved errors for one test.
class UnobservedCapture {
public:
    UnobservedCapture() {
        // The handler captures this, so it must not outlive the object; the destructor removes it
        // before the members go.
        SetUnobservedErrorHandler([this](std::exception_ptr e) {
            std::lock_guard lock(_m);
            try {
                // An exception_ptr cannot be read directly, so it is rethrown to get at the
                // message.
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                _messages.push_back(ex.what());
            }
        });
    }
    ~UnobservedCapture() { SetUnobservedErrorHandler(nullptr); }
    // Returns a copy made under the lock, so the caller can compare it while reports may still
    // arrive.
    std::vector<std::string> Messages() {
        std::lock_guard lock(_m);
        return _messages;
    }

private:
    std::mutex _m;
    std::vector<std::string> _messages;
};

TEST(Task, StartsEagerlyAndCompletesSynchronously) {
    int steps = 0;
    auto body = [&]() -> Task<> {
        ++steps;
        co_return;
    };
    auto t = body();
    // The body ran during the call: steps is already 1 before anything awaits or reads the task.
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(t.IsCompleted());
    EXPECT_NO_THROW(t.Get());
}

TEST(Task, ValueAndErrorCrossCoAwait) {
    auto ok = Add(Value(2), Value(40));
    ASSERT_TRUE(ok.IsCompleted());
    EXPECT_EQ(ok.Get(), 42);

    // Fail has already stored its error when Add starts, so the await inside Add rethrows it and
    // bad completes at once. Get must then show the same type and text.
    auto bad = Add(Value(1), Fail("boom"));
    ASSERT_TRUE(bad.IsCompleted());
    try {
        bad.Get();
        FAIL() << "expected the inner error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
}

TEST(Task, AwaitedAfterItCompletedAndMoreThanOnce) {
    auto done = Value(7);
    ASSERT_TRUE(done.IsCompleted());
    // Awaiting an lvalue leaves the result in place, so both awaits read 7 and the sum is 14. The
    // later Get on done still finds its 7.
    auto twice = [&]() -> Task<int> { co_return co_await done + co_await done; };
    EXPECT_EQ(twice().Get(), 14);
    EXPECT_EQ(done.Get(), 7);
}

TEST(Task, PromiseCompletesAwaiterLater) {
    Promise<std::string> p;
    // The task comes in as a parameter, which is moved into the coroutine frame, so the frame owns
    // it across the suspension.
    auto waiter = [](Task<std::string> t) -> Task<std::string> { co_return "got " + co_await std::move(t); };
    auto t = waiter(p.GetTask());
    EXPECT_FALSE(t.IsCompleted());
    p.SetResult("it");
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Get(), "got it");
    // A promise settles once: a second SetResult throws, while TrySetResult reports the same
    // condition by returning false.
    EXPECT_THROW(p.SetResult("again"), std::logic_error);
    EXPECT_FALSE(p.TrySetResult("again"));
}

TEST(Task, PromiseExceptionReachesAwaiter) {
    Promise<> p;
    auto t = p.GetTask();
    p.SetException(std::make_exception_ptr(std::out_of_range("range")));
    EXPECT_THROW(t.Get(), std::out_of_range);
}

TEST(Task, AbandonedPromiseFailsItsTasks) {
    // Declared outside the inner scope so that it outlives the promise, which dies there without a
    // result.
    Task<int> t;
    {
        Promise<int> p;
        t = p.GetTask();
    }
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_THROW(t.Get(), BrokenPromise);
}

TEST(Task, CompletionOnWorkerResumesOnAwaitersDispatcher) {
    ManualDispatcher main;
    // Declared after main, so it is uninstalled before the dispatcher it refers to is destroyed.
    ScopedDispatcher install(main);
    const auto mainId = std::this_thread::get_id();
    Promise<int> p;
    std::thread::id resumedOn;
    auto body = [&]() -> Task<int> {
        int v = co_await p.GetTask();
        resumedOn = std::this_thread::get_id();
        co_return v * 2;
    };
    auto t = body();
    // The lambda holds a copy of the promise, and copies share one state: setting the copy
    // completes the task taken from p.
    std::thread worker([p] { p.SetResult(21); });
    // Joining first means the result is certainly set, so a task that is still incomplete shows
    // that its resumption is waiting in main's queue. Pumping the queue then gives 21 * 2 = 42 on
    // this thread.
    worker.join();
    EXPECT_FALSE(t.IsCompleted()) << "must not resume on the worker";
    EXPECT_EQ(RunUntilComplete(t, main, 2s), 42);
    EXPECT_EQ(resumedOn, mainId);
}

TEST(Task, CompletionOnWorkerWithoutDispatcherResumesInline) {
    Promise<int> p;
    // No dispatcher is installed here, so the rest of body runs on the worker, inside SetResult.
    // workerId is written earlier on that same thread, and the join makes both values visible to
    // the test.
    std::atomic<bool> resumedOnWorker{false};
    std::thread::id workerId;
    auto body = [&]() -> Task<> {
        co_await p.GetTask();
        resumedOnWorker = std::this_thread::get_id() == workerId;
    };
    auto t = body();
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        p.SetResult(1);
    });
    worker.join();
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_TRUE(resumedOnWorker);
}

TEST(Task, RacingCompletionAndAwaitNeverLosesAResumption) {
    ManualDispatcher main;
    ScopedDispatcher install(main);
    for (int round = 0; round < 200; ++round) {
        Promise<int> p;
        // The worker starts before the await, so over the rounds the result can land before,
        // during or after the suspension. Each round uses its own number as the value, so a result
        // from another round would not match.
        std::thread worker([p, round] { p.SetResult(round); });
        auto body = [](Task<int> t) -> Task<int> { co_return co_await std::move(t); };
        auto t = body(p.GetTask());
        worker.join();
        ASSERT_EQ(RunUntilComplete(t, main, 2s), round);
    }
}

TEST(Task, WhenAllKeepsOrderAndReportsFirstErrorAfterAllDone) {
    Promise<int> late;
    std::vector<Task<int>> tasks;
    tasks.push_back(Value(1));
    tasks.push_back(late.GetTask());
    tasks.push_back(Value(3));
    // Only the middle task is pending, and it finishes last, yet its 2 must stay at index 1:
    // results follow the input order, not the order of completion.
    auto all = WhenAll(std::move(tasks));
    EXPECT_FALSE(all.IsCompleted());
    late.SetResult(2);
    ASSERT_TRUE(all.IsCompleted());
    EXPECT_EQ(all.Get(), (std::vector<int>{1, 2, 3}));

    Promise<> pending;
    std::vector<Task<>> voids;
    // This task has failed before WhenAll sees it, so only the pending one can hold the combined
    // task back.
    voids.push_back(FromException(std::make_exception_ptr(std::runtime_error("first"))));
    voids.push_back(pending.GetTask());
    auto failed = WhenAll(std::move(voids));
    EXPECT_FALSE(failed.IsCompleted()) << "waits for every task before failing";
    pending.SetResult();
    EXPECT_THROW(failed.Get(), std::runtime_error);
}

TEST(Task, WhenAllReportsTheErrorsAfterTheFirstAsUnobserved) {
    // Installed before the first failing task is made, so that no report can come before the
    // handler.
    UnobservedCapture capture;
    std::vector<Task<int>> tasks;
    tasks.push_back(Fail("first"));
    tasks.push_back(Value(2));
    tasks.push_back(Fail("second"));
    tasks.push_back(Fail("third"));
    // Of the three errors, "first" goes to the caller through Get, and "second" and "third" go to
    // the handler in input order. The void tasks below repeat this with one error left over, which
    // gives three messages in all.
    auto all = WhenAll(std::move(tasks));
    try {
        all.Get();
        FAIL() << "expected the first error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    std::vector<Task<>> voids;
    voids.push_back(FromException(std::make_exception_ptr(std::runtime_error("void first"))));
    voids.push_back(FromException(std::make_exception_ptr(std::runtime_error("void second"))));
    EXPECT_THROW(WhenAll(std::move(voids)).Get(), std::runtime_error);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"second", "third", "void second"}));
}

TEST(Task, LvalueAwaitKeepsTheFrameAliveWhenTheTaskIsReset) {
    Promise<std::string> p;
    Task<std::string> awaited = p.GetTask();
    // Captures awaited by reference and awaits it as an lvalue, so the coroutine does not take
    // over the test's handle.
    auto awaiter = [&]() -> Task<std::string> { co_return co_await awaited; };
    auto t = awaiter();
    awaited = Task<std::string>();  // the awaiter's reference is the only one left
    // With 64 characters the text normally lives on the heap, so reading it from a frame freed too
    // early is more likely to show.
    p.SetResult(std::string(64, 'x'));
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Get(), std::string(64, 'x'));
}

TEST(Task, PromiseOfMoveOnlyTypeHandsItsValueToItsTask) {
    Promise<std::unique_ptr<int>> p;
    auto consumer = [](Task<std::unique_ptr<int>> t) -> Task<int> { co_return *co_await std::move(t); };
    auto t = consumer(p.GetTask());
    // A move-only value cannot be copied out to a second reader, so the promise refuses another
    // task instead of leaving one without a value.
    EXPECT_THROW((void)p.GetTask(), std::logic_error) << "one value, one task";
    p.SetResult(std::make_unique<int>(5));
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Get(), 5);

    Promise<std::unique_ptr<int>> broken;
    Task<std::unique_ptr<int>> orphan = broken.GetTask();
    { auto drop = std::move(broken); }
    // The moved-to promise took over the shared state and died unset, so the task fails just as if
    // the original had been abandoned.
    EXPECT_THROW(orphan.Get(), BrokenPromise);
}

TEST(Task, UnobservedFailureIsReportedOnceObservedIsNot) {
    UnobservedCapture capture;
    { auto dropped = Fail("nobody looked"); }
    (void)Fail("fire and forget");
    {
        auto seen = Fail("looked at");
        // Get counts as observing the error, so "looked at" must be absent from the messages
        // below.
        EXPECT_THROW(seen.Get(), std::runtime_error);
    }
    Promise<int> p;
    {
        // The closure is a temporary that is gone after this statement, so the task is passed as a
        // parameter; a capture would dangle when the coroutine resumes.
        auto detached = [](Task<int> t) -> Task<> {
            co_await std::move(t);
            throw std::runtime_error("after detach");
        }(p.GetTask());
    }
    // Resumes the detached coroutine, which then throws with no handle left to read the error.
    p.SetResult(1);
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"nobody looked", "fire and forget", "after detach"}));
}

TEST(Task, DroppedRunningTaskCompletesAndFreesItself) {
    Promise<int> p;
    bool finished = false;
    // The closure must outlive the coroutine: its captures live in the closure object.
    auto body = [&]() -> Task<> {
        co_await p.GetTask();
        finished = true;
    };
    { auto t = body(); }
    // No handle to the task is left, so the suspended frame has to stay alive by itself until this
    // call resumes it.
    p.SetResult(0);
    EXPECT_TRUE(finished);  // LeakSanitizer checks the frame was freed
}

TEST(Task, MisuseIsALogicError) {
    Task<int> empty;
    EXPECT_THROW(empty.Get(), std::logic_error);
    Promise<int> p;
    auto pending = p.GetTask();
    // Get does not wait for a pending task: it throws, because blocking here would hold up the
    // thread that is to set the result.
    EXPECT_THROW(pending.Get(), std::logic_error);
    p.SetResult(1);
}

TEST(ManualDispatcher, RunsOnlyWorkQueuedBeforeTheCall) {
    ManualDispatcher d;
    std::vector<int> order;
    d.Post([&] {
        order.push_back(1);
        // Posted while the queue is being run, so it belongs to the next call: the first call runs
        // 2 items and the second runs 1.
        d.Post([&] { order.push_back(3); });
    });
    d.Post([&] { order.push_back(2); });
    EXPECT_EQ(d.RunPending(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(d.RunPending(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualDispatcher, GuardedRunHandsEachErrorOverAndRunsExactlyWhatWasQueued) {
    ManualDispatcher d;
    std::vector<std::string> trace;
    d.Post([&] {
        trace.push_back("first");
        d.Post([&] { trace.push_back("posted by first"); });
    });
    d.Post([] { throw std::runtime_error("one"); });
    d.Post([] { throw std::runtime_error("two"); });
    d.Post([&] { trace.push_back("last"); });
    std::vector<std::string> errors;
    const auto collect = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    };
    // Throwing items count as run and do not stop those behind them: two traces plus two errors
    // make 4. The item posted by the first one stays queued until DropPending discards it unrun.
    EXPECT_EQ(d.RunPending(collect), 4u);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(d.PendingCount(), 1u);
    EXPECT_EQ(d.DropPending(), 1u);
    EXPECT_EQ(d.RunPending(), 0u);
}

// WaitForWork: a post from another thread wakes the owner (never lost, whatever the race
// with a wait that is just timing out), and a drained dispatcher may be destroyed at once
// while the poster is still returning from its wake-up.
TEST(ManualDispatcher, WaitForWorkWakesOnEveryPostAndADrainedDispatcherMayGoAtOnce) {
    ManualDispatcher idle;
    EXPECT_FALSE(idle.WaitForWork(1ms));

    for (int round = 0; round < 300; ++round) {
        auto d = std::make_unique<ManualDispatcher>();
        // A plain int is enough: the poster only passes its address on, and the increment runs in
        // RunPending on this thread.
        int ran = 0;
        std::thread poster([target = d.get(), &ran, round] {
            // Yielding in every third round shifts the moment of the post against the wait.
            if (round % 3 == 0)
                std::this_thread::yield();
            target->Post([&ran] { ++ran; });
        });
        // Short waits so that some time out just as the post lands; the loop is bounded.
        for (int i = 0; i < 20000 && ran == 0; ++i) {
            // Even rounds poll with a zero timeout and odd rounds really wait, so both paths meet
            // the post.
            if (d->WaitForWork(round % 2 == 0 ? 0ms : 1ms))
                d->RunPending();
        }
        ASSERT_EQ(ran, 1) << round;
        d.reset();
        poster.join();
    }

    ManualDispatcher d;
    std::thread poster([&d] { d.Post([] {}); });
    EXPECT_TRUE(d.WaitForWork(10s));  // returns once the work is there, long before the limit
    poster.join();
    // WaitForWork only reports the item; it is still queued and has to be run.
    EXPECT_EQ(d.RunPending(), 1u);
}

}  // namespace
}  // namespace async
