/*
 * Runs the server-time service against a local HTTP server and checks the clock offset it leaves
 * in TimeUtils. The suite is instantiated for two HTTP client factories, the core one and the
 * engine one. A test sets the server's answer, creates the modules and runs frames until the
 * engine log shows an outcome. Real time passes during such a wait while the fake clock stands
 * still, so the two-minute schedule moves only when a test advances the clock or a server answer
 * shifts the time.
 */
#include "zelk/client/core/services/TimeAdjustService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/engine/web/WebRequestManager.h"
#include "support/ClientEngineTest.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/client/net/http/HttpClientFactory.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/net/http/HttpClientFactory.h"
#include "zelk/core/net/http/HttpUtils.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::client {
namespace {

using namespace std::chrono_literals;

constexpr int64_t Start = 1700000000000;

// The server-time endpoint: answers /time with a settable status and body; "{now}"
// answers the fake device clock's reading.
struct TimeEndpoint {
    // Guards the three fields below: the server's handler reads and counts on a server thread
    // while the tests write from the main thread.
    std::mutex mutex;
    int status = 200;
    std::string body;
    int hits = 0;

    void Answer(int newStatus, std::string newBody) {
        std::lock_guard lock(mutex);
        status = newStatus;
        body = std::move(newBody);
    }
    int Hits() {
        std::lock_guard lock(mutex);
        return hits;
    }
};

enum class ClientKind { Core, Engine };

class TimeAdjustServiceTest : public test::ClientEngineTest,
                              public ::testing::WithParamInterface<ClientKind> {
protected:
    static void SetUpTestSuite() {
        endpoint = new TimeEndpoint();
        server = new core::test::LocalHttpServer();
        server->Server().Get("/time", [](const httplib::Request&, httplib::Response& res) {
            // Held for the whole answer, so status and body come from the same Answer call.
            std::lock_guard lock(endpoint->mutex);
            ++endpoint->hits;
            res.status = endpoint->status;
            const std::string body =
                endpoint->body == "{now}" ? std::to_string(core::test::FakeClock::Read()) : endpoint->body;
            res.set_content(body, "text/plain");
        });
        server->Start();
    }
    static void TearDownTestSuite() {
        // The server goes first because its handler uses the endpoint.
        delete server;
        delete endpoint;
    }
    void SetUp() override {
        ClientEngineTest::SetUp();
        // Saved before Initialize, which installs the engine's factory and would hide the value to
        // restore.
        _previous = core::HttpUtils::HttpClientFactory;
        Initialize();
        {
            // The endpoint is shared by the whole suite, so hits from the previous test have to be
            // cleared.
            std::lock_guard lock(endpoint->mutex);
            endpoint->hits = 0;
        }
        // Chosen after Initialize, since the factory installed there would overwrite an earlier
        // choice.
        if (GetParam() == ClientKind::Engine) {
            core::HttpUtils::HttpClientFactory = std::make_shared<net::HttpClientFactory>();
        } else {
            core::HttpUtils::HttpClientFactory = std::make_shared<core::HttpClientFactory>();
        }
    }
    void TearDown() override {
        // Requests still running are ended before the factory and the engine are taken down, so
        // they do not reach into the next test.
        engine::WebRequestManager::Instance().AbortAll();
        core::HttpUtils::HttpClientFactory = _previous;
        ClientEngineTest::TearDown();
    }

    static std::string Url() { return server->Url("/time"); }
    static void CreateModules() {
        Engine::CreateModule<ScheduleService>();
        TimeAdjustService::CreateParam param;
        param.Url = Url();
        Engine::CreateModule<TimeAdjustService>(param);
    }
    // Frames (the clock stands still) until `done` holds; false after 30 s, longer than
    // the service's own 10 s request time-out, so that a failure shows how the request ended.
    template <class F>
    static bool FramesUntil(F&& done) {
        // The deadline uses the real steady clock; the fake one does not move here and would never
        // reach it.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            // Gives the server and network threads real time between frames.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    bool LoggedAnyOf(engine::LogType type) const {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const test::EngineLogRecord& r) { return r.type == type; });
    }
    // The engine log so far, for failure messages.
    std::string LogText() const {
        std::string text;
        for (const auto& r : logs)
            text += r.condition + "\n";
        return text;
    }
    // Counts the success records in the log. The tests use it as the signal that a server time has
    // been applied, which comes later than the hit on the server.
    long Adjustments() const {
        return std::count_if(logs.begin(), logs.end(), [](const test::EngineLogRecord& r) {
            return r.condition.starts_with("Update server time: ");
        });
    }
    // True for success as well as for failure, so a request that wrongly succeeds ends the wait at
    // once and fails the checks after it, instead of running into the time-out.
    bool Outcome() const {
        return LoggedContaining(engine::LogType::Log, "Update server time: ") ||
               LoggedAnyOf(engine::LogType::Error) || LoggedAnyOf(engine::LogType::Exception);
    }

    static inline TimeEndpoint* endpoint = nullptr;
    static inline core::test::LocalHttpServer* server = nullptr;
    core::test::FakeClock clock{Start};

private:
    std::shared_ptr<core::IHttpClientFactory> _previous;
};

INSTANTIATE_TEST_SUITE_P(Clients, TimeAdjustServiceTest,
                         ::testing::Values(ClientKind::Core, ClientKind::Engine),
                         [](const auto& info) { return info.param == ClientKind::Core ? "Core" : "Engine"; });

TEST_P(TimeAdjustServiceTest, NeedsTheScheduleService) {
    TimeAdjustService::CreateParam param;
    param.Url = Url();
    try {
        Engine::CreateModule<TimeAdjustService>(param);
        ADD_FAILURE() << "created without a schedule service";
    } catch (const core::Exception& e) {
        EXPECT_EQ(e.Message(), "TimeAdjustService depends on ScheduleService");
    }
    // The failed creation must not leave the module registered.
    EXPECT_FALSE(Engine::Contains<TimeAdjustService>());
}

TEST_P(TimeAdjustServiceTest, AppliesTheServerOffsetAtTheNextFrame) {
    const int64_t serverNow = Start + 3600000;
    endpoint->Answer(200, std::to_string(serverNow));
    CreateModules();
    // Creating the modules sends nothing yet; the first request waits for a frame.
    EXPECT_EQ(endpoint->Hits(), 0);
    ASSERT_TRUE(FramesUntil([&] { return Adjustments() == 1; })) << LogText();
    EXPECT_TRUE(Logged(engine::LogType::Log, "Update server time: " + std::to_string(serverNow)));
    // The offset is server time minus device time: (Start + 3600000) - Start. NowMs adds it to the
    // unmoved fake clock and so gives the server's time.
    EXPECT_EQ(core::TimeUtils::ClientTimeOffset(), 3600000);
    EXPECT_EQ(core::TimeUtils::NowMs(), serverNow);
    // The clock jumped an hour ahead, so the next two-minute run is due at once; after it
    // the schedule follows the new time.
    ASSERT_TRUE(FramesUntil([&] { return Adjustments() == 2; })) << LogText();
    // Extra frames without any clock movement, to show that the early second run is not followed
    // by a third.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(endpoint->Hits(), 2);
}

TEST_P(TimeAdjustServiceTest, FailuresAreLoggedAndKeepTheOffset) {
    struct Row {
        int status;
        std::string body;
        engine::LogType type;
        std::string message;  // expected part of the record
    };
    // Three ways to fail: a number that is refused as a time, text that is not a number, and an
    // HTTP error status. The first and last are logged as errors, the second as an exception.
    const Row rows[] = {
        {200, "0", engine::LogType::Error, "Parse now failed, time string: 0"},
        {200, "abc", engine::LogType::Exception, "FormatException"},
        {500, "down", engine::LogType::Error, "Request: " + Url() + " failed, http code: 500"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        // The rows share one test, so the engine is started afresh for the modules to be created
        // again.
        Engine::Reset();
        Initialize();
        // Without this, the previous row's record would satisfy Outcome before the new request has
        // ended.
        logs.clear();
        // Gives an offset of 5000 to start from. With 0, a failure that reset the offset could not
        // be told from one that kept it.
        core::TimeUtils::UpdateServerTime(Start + 5000);
        endpoint->Answer(row.status, row.body);
        CreateModules();
        ASSERT_TRUE(FramesUntil([&] { return Outcome(); })) << LogText();
        EXPECT_TRUE(LoggedContaining(row.type, row.message));
        EXPECT_FALSE(LoggedContaining(engine::LogType::Log, "Update server time: "));
        EXPECT_EQ(core::TimeUtils::ClientTimeOffset(), 5000);
    }
}

TEST_P(TimeAdjustServiceTest, RepeatsEveryTwoMinutesAndOutlivesTheModule) {
    // The server answers the device time, so the offset stays 0 and the schedule follows
    // the fake clock. Each step waits for the adjustment to be applied.
    endpoint->Answer(200, "{now}");
    CreateModules();
    ASSERT_TRUE(FramesUntil([&] { return Adjustments() == 1; })) << LogText();
    // One millisecond short of two minutes, so the five frames must not send a second request. The
    // single millisecond added afterwards makes it due.
    clock.Advance(119999);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(endpoint->Hits(), 1);
    clock.Advance(1);
    ASSERT_TRUE(FramesUntil([&] { return Adjustments() == 2; })) << LogText();

    // Destroying the module does not stop the schedule: 120000 ms later a third request is still
    // sent and its answer applied.
    EXPECT_TRUE(Engine::DestroyModule<TimeAdjustService>());
    clock.Advance(120000);
    ASSERT_TRUE(FramesUntil([&] { return Adjustments() == 3; })) << LogText();
    EXPECT_EQ(endpoint->Hits(), 3);
}

}  // namespace
}  // namespace zelk::client
