/*
 * Checks a save strategy that collects writes per path and hands them to its storage when a timer
 * task runs. Saving on the storage only fills the pending set; a tick at or after the due time
 * moves the entries to the storage, whose journal shows what was written and in which order. Time
 * comes from a fake clock, so a test moves it and ticks by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "support/LogCapture.h"
#include "zelk/core/storages/StorageSaveInterval.h"
#include "zelk/core/timers/Timer.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core {
namespace {

using test::MemoryStorage;

// The clock hook takes a plain function, which cannot capture, so the current time lives in a
// global.
int64_t gNowMs = 0;
int64_t FakeClock() {
    return gNowMs;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

class StorageSaveIntervalTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNowMs = 1'700'000'000'000;
        TimeUtils::SetDeviceClock(&FakeClock);
    }
    void TearDown() override { TimeUtils::SetDeviceClock(nullptr); }
    // The clock moves first and then a single tick runs, so a long jump still gives the task one
    // chance to run.
    void Advance(int64_t ms) {
        gNowMs += ms;
        timer.Tick();
    }

    // Timer and journal belong to the fixture and so outlive the strategies and storages created
    // inside the tests.
    Timer timer;
    std::vector<std::string> journal;
};

TEST_F(StorageSaveIntervalTest, KeepsTheLatestBytesPerPathUntilTheTimerRuns) {
    auto strategy = std::make_shared<StorageSaveInterval>(timer, 1000);
    MemoryStorage storage("S", &journal, strategy);
    EXPECT_EQ(strategy->Storage(), &storage);

    storage.Save("b", Bytes("b1"));
    storage.Save("a", Bytes("a1"));
    storage.Save("b", Bytes("b2"));
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(test::Completed(storage.Load("b")).has_value());  // nothing stored yet

    timer.Tick();  // start time 0: due at the first tick
    // b2 replaced b1 but kept the place that b got with its first save.
    EXPECT_EQ(journal, (std::vector<std::string>{"S:b=b2", "S:a=a1"}));  // first-save order, one write each
    EXPECT_EQ(strategy->PendingCount(), 0u);

    storage.Save("a", Bytes("a2"));
    // The previous run was at the start time, so the next one is due 1000 ms later: 999 is too
    // early, one more is enough.
    Advance(999);
    EXPECT_EQ(journal.size(), 2u);
    Advance(1);
    EXPECT_EQ(journal.back(), "S:a=a2");
    Advance(5000);  // nothing pending: no writes
    EXPECT_EQ(journal.size(), 3u);
}

TEST_F(StorageSaveIntervalTest, AFailedRunKeepsEverythingPendingForTheNextRun) {
    test::LogCapture logs;
    auto strategy = std::make_shared<StorageSaveInterval>(timer, 100);
    MemoryStorage storage("S", &journal, strategy);
    storage.failOnPath = "bad";
    storage.Save("ok1", Bytes("1"));
    storage.Save("bad", Bytes("2"));
    storage.Save("ok2", Bytes("3"));

    timer.Tick();
    EXPECT_EQ(journal, std::vector<std::string>{"S:ok1=1"});  // stopped at the failing entry
    // ok1 was written, yet it still counts as pending and is written again by the next run. A
    // storage behind this strategy must therefore tolerate repeated saves of the same bytes.
    EXPECT_EQ(strategy->PendingCount(), 3u);
    EXPECT_TRUE(logs.Contains(ELogLevel::Exception, "Timer tick catch exception"));

    storage.failOnPath.clear();
    Advance(100);
    EXPECT_EQ(journal, (std::vector<std::string>{"S:ok1=1", "S:ok1=1", "S:bad=2", "S:ok2=3"}));
    EXPECT_EQ(strategy->PendingCount(), 0u);
}

TEST_F(StorageSaveIntervalTest, SaveInternalFlushesAtOnce) {
    auto strategy = std::make_shared<StorageSaveInterval>(timer, 60'000);
    MemoryStorage storage("S", &journal, strategy);
    storage.Save("p", Bytes("x"));
    // No tick happens in this test, so the write can only come from this call.
    strategy->SaveInternal();
    EXPECT_EQ(journal, std::vector<std::string>{"S:p=x"});
}

TEST_F(StorageSaveIntervalTest, OutlivedStrategiesAndStoragesAreSafe) {
    {
        auto strategy = std::make_shared<StorageSaveInterval>(timer, 100);
        {
            MemoryStorage storage("S", &journal, strategy);
            storage.Save("p", Bytes("x"));
        }
        EXPECT_EQ(strategy->Storage(), nullptr);  // the dead storage is forgotten
        timer.Tick();                             // nothing to write to: stays pending
        EXPECT_EQ(strategy->PendingCount(), 1u);
        EXPECT_EQ(timer.Count(), 1u);
    }
    // The strategy is gone: its task ends at its next run instead of calling into it.
    Advance(100);
    // The timer drops a cancelled repeating task only when it next comes due, so the count is
    // checked after a second interval.
    Advance(100);
    EXPECT_EQ(timer.Count(), 0u);
    EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace zelk::core
