/*
 * Runs the launch task that waits for the network, once against a closed local port and once
 * against a server that refuses the first two tries. Both tests start the task, step frames until
 * it completes, then compare its result and the number of network error events.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "support/LaunchTest.h"
#include "support/LocalHttpServer.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/event/NetworkErrorEvent.h"
#include "zelk/client/initlizers/tasks/RequireNetwork.h"

namespace zelk::client::test {
namespace {

class RequireNetworkTest : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        StartFramework();
        // Added after StartFramework, because the listener needs the event manager to exist.
        EventManager::Instance()->AddListener<NetworkErrorEvent>(
            EventListener([this](IEventMessage&) { ++errors; }));
    }
    int errors = 0;
};

TEST_F(RequireNetworkTest, AnAddressThatNeverAnswersSendsOneNetworkErrorAfterTheRetries) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(core::test::LocalHttpServer::ClosedPort()) + "/ping";
    RequireNetwork task(5, url);
    EXPECT_EQ(task.Order(), 5);
    auto run = task.Run();
    FramesFor(5.0f, 0.1f);  // two of the three retries are due by now
    EXPECT_FALSE(run.IsCompleted());
    EXPECT_EQ(errors, 0);
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    EXPECT_FALSE(run.Get());
    EXPECT_EQ(errors, 1);
    // Five more seconds of frames would show a late retry or a second event.
    FramesFor(5.0f, 0.1f);
    EXPECT_EQ(errors, 1);  // and only one
}

TEST_F(RequireNetworkTest, AnAnswerWithSuccessCompletesWithTrueAfterFailedTries) {
    core::test::LocalHttpServer server;
    // Atomic because the handler counts on a server thread while the test reads it here.
    std::atomic<int> calls{0};
    server.Server().Get("/ping", [&](const httplib::Request&, httplib::Response& res) {
        // Calls 1 and 2 answer 503, call 3 answers 200.
        res.status = ++calls < 3 ? 503 : 200;  // the third try gets through
    });
    server.Start();
    RequireNetwork task(0, server.Url("/ping"));
    auto run = task.Run();
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    EXPECT_TRUE(run.Get());
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace zelk::client::test
