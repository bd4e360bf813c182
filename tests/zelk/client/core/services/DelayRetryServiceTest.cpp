/*
 * Drives the delay and retry services frame by frame on a fake clock, so due times can be checked
 * to the millisecond without waiting for them. The fixture starts the engine, and the tests that
 * run tasks then create the services in dependency order, queue work and step time forward.
 * Callbacks note the elapsed time when they run, and those notes are compared with the expected
 * times. One test brings in real worker threads, to show that a retry sequence comes back to the
 * main thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "async/Task.h"
#include "support/ClientEngineTest.h"
#include "support/FakeClock.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/services/DelayTaskService.h"
#include "zelk/client/core/services/MainThreadTaskService.h"
#include "zelk/client/core/services/RetryTaskService.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::servicestest {

constexpr int64_t kStart = 1700000000000;

class TimedServicesTest : public test::ClientEngineTest {
protected:
    void SetUp() override {
        ClientEngineTest::SetUp();
        Initialize();
    }
    // The order matters: the delay service refuses to be created without the schedule service, and
    // the retry service without the delay service. This is kept out of SetUp so that the
    // dependency test can start without them.
    void CreateServices() {
        Engine::CreateModule<MainThreadTaskService>();
        Engine::CreateModule<ScheduleService>();
        Engine::CreateModule<DelayTaskService>();
        Engine::CreateModule<RetryTaskService>();
    }
    /// Frames of `stepMs` on the fake clock until `untilMs` after the start.
    void RunUntil(int64_t untilMs, int64_t stepMs = 50) {
        // Time moves before the frame runs, so a callback reads the end of the step. The last step
        // may pass the target: from 1234, RunUntil(3000) in steps of 50 stops at 3034.
        while (clock.Read() - kStart < untilMs) {
            clock.Advance(stepMs);
            Frame(static_cast<float>(stepMs) / 1000.0f);
        }
    }
    int64_t Elapsed() const { return clock.Read() - kStart; }

    core::test::FakeClock clock{kStart};
};

TEST_F(TimedServicesTest, DependenciesAreCheckedAtCreation) {
    const auto errorOf = [](auto create) -> std::string {
        try {
            create();
        } catch (const core::Exception& e) {
            return e.Message();
        }
        return "<no error>";
    };
    // The creation fails and registers nothing, which is why the retry service below still finds
    // its own dependency missing.
    EXPECT_EQ(errorOf([] { Engine::CreateModule<DelayTaskService>(); }),
              "DelayTaskService depends on ScheduleService");
    EXPECT_EQ(errorOf([] { Engine::CreateModule<RetryTaskService>(); }),
              "RetryTaskService depends on DelayTaskService");
    EXPECT_FALSE(Engine::Contains<DelayTaskService>());
    EXPECT_FALSE(Engine::Contains<RetryTaskService>());
}

TEST_F(TimedServicesTest, DelaySecondsBecomeWholeMillisecondsRoundedDown) {
    // The value expected when the result does not fit: 3e6 s would be 3000000000 ms, above the
    // int32_t maximum of 2147483647, while 2e6 s still fits. Infinities and NaN give the same
    // value. Rounding goes down, not towards zero, so -0.0001 s (-0.1 ms) becomes -1. The float
    // 0.7f is slightly below 0.7, so 700 comes out only if the product is rounded to float before
    // the floor.
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        float seconds;
        int32_t ms;
    } cases[] = {
        {1.2345f, 1234},    {0.0f, 0},    {0.7f, 700},      {2.0f, 2000},      {-0.5f, -500}, {-0.0001f, -1},
        {2e6f, 2000000000}, {3e6f, kMin}, {INFINITY, kMin}, {-INFINITY, kMin}, {NAN, kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DelayTaskService::ToMilliseconds(c.seconds), c.ms) << c.seconds;
    }
}

TEST_F(TimedServicesTest, DelayRunsOnTheScheduleServicesClock) {
    CreateServices();
    std::vector<std::string> ran;
    DelayTaskService::Instance()->AddTask(1.2345f,
                                          [&] { ran.push_back("1.2345@" + std::to_string(Elapsed())); });
    DelayTaskService::Instance()->AddTask(0.0f, [&] { ran.push_back("zero@" + std::to_string(Elapsed())); });
    DelayTaskService::Instance()->AddTask(-3.0f,
                                          [&] { ran.push_back("negative@" + std::to_string(Elapsed())); });
    const uint32_t cancelled =
        DelayTaskService::Instance()->AddTask(0.5f, [&] { ran.push_back("cancelled"); });
    DelayTaskService::Instance()->CancelTask(cancelled);

    Frame();  // no time passed: the due ones run at this update
    // The negative delay was queued after the zero one and still runs first.
    EXPECT_EQ(ran, (std::vector<std::string>{"negative@0", "zero@0"}));
    // One single step to 1 ms before the due time, since 1.2345 s was cut to 1234 ms. The
    // cancelled task was due at 500, so a count still at 2 also shows that it did not run.
    RunUntil(1233, 1233);
    EXPECT_EQ(ran.size(), 2u);
    RunUntil(1234, 1);
    EXPECT_EQ(ran.back(), "1.2345@1234");
    RunUntil(3000);
    EXPECT_EQ(ran.size(), 3u);
}

struct RetryCase {
    int maxRetryCount;
    int succeedOnAttempt;  // 0: never
    // Milliseconds after the start, one entry for each expected attempt; the size is also the
    // expected number of attempts.
    std::vector<int64_t> attemptsAt;
    int failedCalls;
};

TEST_F(TimedServicesTest, RetryRunsUpToMaxPlusOneAttemptsOneDelayApart) {
    const RetryCase cases[] = {
        {2, 0, {0, 1000, 2000}, 1},
        {0, 0, {0}, 1},
        {-1, 4, {0, 1000, 2000, 3000}, 0},
        {-2, 0, {0}, 1},  // other negative values: one attempt
        {3, 2, {0, 1000}, 0},
    };
    CreateServices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxRetryCount);
        // Going back to the start makes the row's times count from zero again. The previous
        // sequence must be over by now, because its callbacks hold references to locals of the
        // previous pass.
        clock.Set(kStart);
        std::vector<int64_t> attempts;
        int failed = 0;
        std::vector<int64_t> failedAt;
        // The first attempt is expected at 0, and RunUntil moves the clock before its first frame,
        // so that attempt has to run inside this call.
        RetryTaskService::Instance()->AddTask(
            c.maxRetryCount, 1.0f,
            [&]() -> async::Task<bool> {
                attempts.push_back(Elapsed());
                return async::FromResult(static_cast<int>(attempts.size()) == c.succeedOnAttempt);
            },
            [&] {
                ++failed;
                failedAt.push_back(Elapsed());
            });
        // Runs well past the last expected attempt, so one too many would be recorded: with 2
        // retries it would come at 3000. Steps of 50 ms divide the 1000 ms delay, so attempts land
        // on exact times.
        RunUntil(6000);
        EXPECT_EQ(attempts, c.attemptsAt);
        EXPECT_EQ(failed, c.failedCalls);
        // The failure callback follows the last attempt at once.
        if (failed == 1) {
            EXPECT_EQ(failedAt[0], c.attemptsAt.back());
        }
    }
}

TEST_F(TimedServicesTest, RetryResumesOnTheMainThreadWhenAnAttemptCompletesElsewhere) {
    CreateServices();
    const auto mainThread = std::this_thread::get_id();
    int attempts = 0;
    bool failedOnMain = false;
    std::vector<std::thread> workers;
    RetryTaskService::Instance()->AddTask(
        1, 0.0f,
        [&]() -> async::Task<bool> {
            ++attempts;
            async::Promise<bool> result;
            // The promise is copied into the thread, since the local one is gone once the attempt
            // returns.
            workers.emplace_back([result] { result.SetResult(false); });
            return result.GetTask();
        },
        [&] { failedOnMain = std::this_thread::get_id() == mainThread; });
    for (int frame = 0; frame < 10 && !failedOnMain; ++frame) {
        // Joining before the frame makes sure the result is set by the time the frame runs, so the
        // outcome does not depend on thread timing.
        for (auto& w : workers) {
            if (w.joinable())
                w.join();
        }
        Frame();
    }
    // A thread started in the last frame may still be joinable, and destroying a joinable
    // std::thread ends the process.
    for (auto& w : workers) {
        if (w.joinable())
            w.join();
    }
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(failedOnMain);
}

TEST_F(TimedServicesTest, ThrowingAttemptEndsTheSequenceWithAnEngineErrorAndNoFailureCallback) {
    CreateServices();
    int attempts = 0;
    bool failed = false;
    RetryTaskService::Instance()->AddTask(
        5, 1.0f,
        [&]() -> async::Task<bool> {
            ++attempts;
            throw core::InvalidOperationException("attempt broke");
        },
        [&] { failed = true; });
    // Long enough for further attempts at 1000 and 2000 if the exception were treated as an
    // ordinary failed attempt.
    RunUntil(3000);
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(LoggedContaining(engine::LogType::Exception, "attempt broke"));
}

}  // namespace zelk::client::servicestest
