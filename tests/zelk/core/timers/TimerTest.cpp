/*
 * Checks a timer that keeps tasks ordered by due time and id and runs the due ones when it is
 * ticked. Tests add tasks at offsets from a fixed start, set a fake clock and compare the names
 * recorded during one tick. Much of it concerns the queue changing while a tick is under way: what
 * callbacks add waits for the next tick, and a cancelled task stays counted until it comes due.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/timers/Timer.h"

namespace zelk::core {
namespace {

class TimerTest : public ::testing::Test {
protected:
    static constexpr int64_t kStart = 1700000000000;

    // Adds a task that records `name` each time it runs.
    uint32_t Add(const std::string& name, int64_t dueIn, uint32_t interval = 0) {
        // The name is captured by value because the task runs long after this call has returned.
        // An interval of 0 makes the task run once and end.
        return timer.AddTask(kStart + dueIn, interval, [this, name] { ran.push_back(name); });
    }
    // The offset counts from kStart and not from the previous tick. The record is emptied first,
    // so the result holds only the names from this tick.
    std::vector<std::string> TickAt(int64_t sinceStart) {
        ran.clear();
        clock.Set(kStart + sinceStart);
        timer.Tick();
        return ran;
    }

    // Declared before the timer, so the fake time is in place when the timer is built and outlasts
    // it.
    test::FakeClock clock{kStart};
    Timer timer;
    std::vector<std::string> ran;
};

using Names = std::vector<std::string>;

TEST_F(TimerTest, RunsDueTasksByTimeThenId) {
    Add("late", 300);
    Add("b", 100);
    Add("c", 100);
    Add("early", 50);
    Add("past", -1000);
    EXPECT_EQ(TickAt(0), Names{"past"});
    EXPECT_EQ(TickAt(99), Names{"early"});
    EXPECT_EQ(TickAt(100), (Names{"b", "c"}));
    EXPECT_EQ(TickAt(299), Names{});
    EXPECT_EQ(TickAt(1000), Names{"late"});
    EXPECT_EQ(timer.Count(), 0u);
}

TEST_F(TimerTest, EqualDueTimesRunInAscendingIdOrder) {
    using Key = std::pair<int64_t, uint32_t>;  // (due, id)
    std::vector<Key> keys(64);
    std::vector<Key> order;
    for (size_t i = 0; i < keys.size(); ++i) {
        // 37 leaves 1 when divided by 4, so the offsets cycle through 0, 10, 20, 30 and each due
        // time gets 16 tasks whose ids are not adjacent.
        keys[i].first = kStart + static_cast<int64_t>(i * 37 % 4) * 10;  // four due times, interleaved
        // The id is stored only after AddTask returns, so the callback looks its key up at run
        // time. The vector has its full size from the start and is never resized, which keeps that
        // lookup valid.
        keys[i].second = timer.AddTask(keys[i].first, 0, [&order, &keys, i] { order.push_back(keys[i]); });
    }
    clock.Set(kStart + 100);
    timer.Tick();
    ASSERT_EQ(order.size(), keys.size());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(TimerTest, IntervalIsMeasuredFromTheTickSoALateTickRunsOnce) {
    Add("every100", 0, 100);
    EXPECT_EQ(TickAt(350), Names{"every100"});
    EXPECT_EQ(TickAt(449), Names{}) << "next due 100 ms after the late tick, not at 400";
    EXPECT_EQ(TickAt(450), Names{"every100"});
    // After the run at 450 the due times from 550 to 9950 passed without a tick, 95 of them, and a
    // single run stands in for them.
    EXPECT_EQ(TickAt(10000), Names{"every100"}) << "no catch-up runs";
    EXPECT_EQ(timer.Count(), 1u);
}

TEST_F(TimerTest, CancelIsLazyAndIgnoresUnknownIds) {
    const uint32_t once = Add("once", 100);
    const uint32_t repeat = Add("repeat", 100, 50);
    timer.CancelTask(once);
    EXPECT_EQ(timer.Count(), 2u) << "a cancelled task waits in the queue";
    EXPECT_EQ(TickAt(100), Names{"repeat"});
    EXPECT_EQ(timer.Count(), 1u) << "dropped when it came due";

    timer.CancelTask(repeat);
    // The repeat was next due at 150; reaching that time removes the cancelled task without
    // running it.
    EXPECT_EQ(TickAt(1000), Names{});
    EXPECT_EQ(timer.Count(), 0u);

    const uint32_t ranOnce = Add("x", 0);
    EXPECT_EQ(TickAt(1000), Names{"x"});
    timer.CancelTask(ranOnce);  // ended: nothing happens
    timer.CancelTask(123456);
    const uint32_t fresh = Add("fresh", 1000);
    EXPECT_NE(fresh, ranOnce) << "ids are not reused before the counter wraps";
    EXPECT_EQ(TickAt(1000), Names{"fresh"});
}

TEST_F(TimerTest, CallbacksChangingTheQueueDuringATick) {
    // Both ids are captured by reference, because they are known only after AddTask returns, while
    // the callbacks read them later, during the tick.
    uint32_t second = 0;
    uint32_t selfCancelling = 0;
    timer.AddTask(kStart, 0, [&] {
        ran.push_back("first");
        timer.CancelTask(second);  // too late for this tick
        Add("added", -500);        // already due, but waits for the next tick
    });
    second = Add("second", 0, 10);
    selfCancelling = timer.AddTask(kStart, 10, [&] {
        ran.push_back("self");
        timer.CancelTask(selfCancelling);
    });
    // Cancelling does not stop a task already chosen for this tick, so second still runs once.
    EXPECT_EQ(TickAt(0), (Names{"first", "second", "self"}));
    EXPECT_EQ(TickAt(10), Names{"added"}) << "cancelled repeating tasks are dropped when next due";
    EXPECT_EQ(TickAt(100), Names{});
    EXPECT_EQ(timer.Count(), 0u);
}

// A tick runs its due tasks where the queue keeps them, so what callbacks add must not
// move a running callback (its captures would be read after the move, which the
// sanitizers report), and the queue must come back whole after the tick.
TEST_F(TimerTest, ACallbackAddingManyTasksKeepsRunningAndTheQueueComesBackWhole) {
    const std::string tag(64, 'x');  // outgrows the short-string buffer: a moved-from copy would be empty
    Add("repeat", 0, 10);
    const uint32_t cancelled = Add("cancelled", 0, 10);
    timer.CancelTask(cancelled);
    timer.AddTask(kStart, 0, [this, tag] {
        // Half of the adds are already due and half are due at 20, which puts new entries both
        // before and after the repeating task in the queue.
        for (int i = 0; i < 1000; ++i)
            Add("added", i % 2 == 0 ? -1 : 20);
        ran.push_back(tag.size() == 64 ? "adder" : "adder moved");
    });
    Add("after", 0);
    timer.AddTask(kStart, 0, [this] { timer.Tick(); });  // misuse: a tick from a callback does nothing
    // If the nested tick did any work, the 500 adds that are already due would show up here as
    // well.
    EXPECT_EQ(TickAt(0), (Names{"repeat", "adder", "after"}));
    EXPECT_EQ(timer.Count(), 1001u) << "the repeating task and the added ones";
    const Names due10 = TickAt(10);
    // 500 tasks due at -1 plus the repeating one due at 10.
    ASSERT_EQ(due10.size(), 501u);
    EXPECT_EQ(due10.front(), "added") << "added tasks keep their due time (past) ahead of the repeat at 10";
    EXPECT_EQ(due10.back(), "repeat");
    const Names due20 = TickAt(20);
    // 500 tasks due at 20 plus the repeating one, which was moved from 10 to 20.
    ASSERT_EQ(due20.size(), 501u);
    EXPECT_EQ(std::count(due20.begin(), due20.end(), "repeat"), 1);
    EXPECT_EQ(timer.Count(), 1u);
}

TEST_F(TimerTest, TheWarningDuringATickCountsTheTasksWaitingInTheQueue) {
    test::LogCapture log;
    // Starting at 3 leaves room for the three tasks added below, which bring the count exactly to
    // the warning limit.
    for (size_t i = 3; i < Timer::WarningTaskCount; ++i)
        Add("later", 1000);  // 9997
    Add("repeat", 0, 10);
    timer.CancelTask(Add("cancelled", 0));
    timer.AddTask(kStart, 0, [this] { Add("added", 0); });  // 10000 live
    // The last add above reached the limit and logged a warning of its own, which must not mix
    // with the one under test.
    log.Clear();
    // The live count is one higher than the queue because the adding task still counts as live
    // until its callback returns: 9997 + 1 + 1 + 1 = 10000.
    TickAt(0);
    // At the add: the cancelled task has ended; the queue holds the 9997 waiting, the
    // repeating task (back after its run) and the added task, not the adding task itself.
    EXPECT_EQ(
        log.Texts(ELogLevel::Warning),
        std::vector<std::string>{"Timer total count >= 10000, now _timerDict: 10000, _timerQueue: 9999"});
}

TEST_F(TimerTest, AThrowingCallbackIsLoggedAndTheTickGoesOn) {
    test::LogCapture log;
    timer.AddTask(kStart, 100, [this] {
        ran.push_back("throws");
        throw InvalidOperationException("boom");
    });
    // A standard exception is tried as well as the library's own, since both must be caught for
    // the tick to go on.
    timer.AddTask(kStart, 0, [this] {
        ran.push_back("throws std");
        throw std::runtime_error("plain");
    });
    Add("after", 0);
    EXPECT_EQ(TickAt(0), (Names{"throws", "throws std", "after"}));
    EXPECT_EQ(TickAt(100), Names{"throws"}) << "a throwing repeating task keeps repeating";

    const auto errors = log.Texts(ELogLevel::Exception);
    // Two errors from the tick at 0 and one from the repeat at 100.
    ASSERT_EQ(errors.size(), 3u);
    // rfind with position 0 can only match at the very start, so this is a prefix test and text
    // after the message is allowed.
    EXPECT_EQ(errors[0].rfind("Timer tick catch exceptionInvalidOperationException: boom", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[1].find("plain"), std::string::npos) << errors[1];
}

TEST_F(TimerTest, WarnsOnEveryAddFromTenThousandLiveTasks) {
    test::LogCapture log;
    // Starting at 1 gives 9999 tasks, one below the limit, so the log is still empty afterwards.
    for (size_t i = 1; i < Timer::WarningTaskCount; ++i)
        Add("t", 0);
    EXPECT_TRUE(log.Records().empty());
    Add("t", 0);
    Add("t", 0);
    EXPECT_EQ(
        log.Texts(ELogLevel::Warning),
        (std::vector<std::string>{"Timer total count >= 10000, now _timerDict: 10000, _timerQueue: 10000",
                                  "Timer total count >= 10000, now _timerDict: 10001, _timerQueue: 10001"}));
    log.Clear();
    // All tasks are due and none repeats, so this tick empties the timer and the next add starts
    // again from a count of 1.
    TickAt(0);
    Add("t", 0);
    EXPECT_TRUE(log.Records().empty()) << "the tasks ran and ended";
}

}  // namespace
}  // namespace zelk::core
