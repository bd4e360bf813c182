/*
 * Checks the path of a log record from the Log facade through LogImplement into the engine log.
 * Records made on the main thread arrive at once, while those from a worker wait for the next
 * frame, whether or not MainThreadTaskService exists. The fixture swaps the process-wide sink
 * Log::LogWithLevel for the one under test and puts the old one back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/ClientEngineTest.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/log/LogImplement.h"
#include "zelk/client/core/services/MainThreadTaskService.h"
#include "zelk/client/initlizers/InitializeOnLoad.h"
#include "zelk/core/log/Log.h"

namespace zelk::client::logtest {

using core::ELogLevel;
using core::Log;
using Trace = std::vector<std::string>;

class LogImplementTest : public test::ClientEngineTest {
protected:
    void SetUp() override {
        ClientEngineTest::SetUp();
        _previous = Log::LogWithLevel;
        Log::SetLogLevel(ELogLevel::Debug);
        Log::LogWithLevel = &LogImplement::LogWithLevel;
    }
    void TearDown() override {
        Log::LogWithLevel = _previous;
        ClientEngineTest::TearDown();
    }
    // Joining before returning means the worker's records have been handed over by then, which
    // fixes the order between two calls.
    static void OnWorker(const std::function<void()>& work) { std::thread(work).join(); }

private:
    Log::Sink _previous;
};

TEST_F(LogImplementTest, StartUpHookInstallsTheSinkBeforeOtherHooks) {
    const auto names = InitializeOnLoad::Names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "zelk::client::LogImplement");

    // The fixture has already installed the sink, so it is taken out first; otherwise the check
    // would pass without the hook doing anything.
    Log::LogWithLevel = &Log::DefaultSink;
    InitializeOnLoad::RunAll();
    Log::Error("installed");
    EXPECT_TRUE(Logged(engine::LogType::Error, "installed"));
}

TEST_F(LogImplementTest, MainThreadRecordsAreWrittenAtOnceWithoutPrefix) {
    Engine::CreateModule<MainThreadTaskService>();
    // Exception has no type of its own here and arrives as Error; Info and Debug both become Log.
    const struct {
        ELogLevel level;
        engine::LogType type;
    } cases[] = {
        {ELogLevel::Error, engine::LogType::Error},     {ELogLevel::Exception, engine::LogType::Error},
        {ELogLevel::Warning, engine::LogType::Warning}, {ELogLevel::Info, engine::LogType::Log},
        {ELogLevel::Debug, engine::LogType::Log},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        logs.clear();
        LogImplement::LogWithLevel(c.level, "plain text", 1, std::source_location::current());
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].condition, "plain text");
        EXPECT_EQ(logs[0].type, c.type);
    }
}

TEST_F(LogImplementTest, WorkerRecordsReachTheEngineLogAtTheServicesNextUpdateInOrder) {
    Initialize();
    Engine::CreateModule<MainThreadTaskService>();
    // Start-up and module creation may log too; clearing leaves just the three worker records to
    // count.
    logs.clear();
    OnWorker([] {
        Log::Warning("worker warning");
        Log::Info("worker info");
    });
    OnWorker([] { Log::Error("second worker"); });
    // Both workers have ended by now, so an empty log shows that their records wait for the frame,
    // not for the thread.
    EXPECT_TRUE(logs.empty());

    Frame();
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].condition, "worker warning");
    EXPECT_EQ(logs[0].type, engine::LogType::Warning);
    EXPECT_EQ(logs[1].condition, "worker info");
    EXPECT_EQ(logs[2].condition, "second worker");
    EXPECT_EQ(logs[2].type, engine::LogType::Error);
}

TEST_F(LogImplementTest, BeforeTheServiceExistsNothingIsLost) {
    Log::Info("main before service");
    EXPECT_TRUE(Logged(engine::LogType::Log, "main before service"));

    OnWorker([] { Log::Warning("worker before service"); });
    EXPECT_FALSE(Logged(engine::LogType::Warning, "worker before service"));
    Frame();  // the frame loop's main dispatcher writes it
    EXPECT_TRUE(Logged(engine::LogType::Warning, "worker before service"));
}

}  // namespace zelk::client::logtest
