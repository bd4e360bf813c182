#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "async/Task.h"
#include "zelk/core/net/sockets/SocketTestSupport.h"
#include "zelk/core/net/sockets/socketclient/TcpSocketClient.h"

namespace zelk::core::testing {
namespace {

// A client on a ManualDispatcher pumped by the test thread, the way the main thread runs it.
class ClientTest : public ::testing::Test {
protected:
    ClientTest() : client(RawFactory(4), &dispatcher) {
        client.SetOnReceiveCallback([this](const auto& p) {
            EXPECT_EQ(std::this_thread::get_id(), testThread);
            reports.Packet(p);
        });
        client.SetOnErrorCallback([this](int id, const std::string& text) {
            connectedDuringError = client.IsConnected();
            reports.Error(id, text);
        });
        client.SetOnDisconnectCallback([this] { reports.Close(); });
    }

    bool Connect(int port, const std::string& host = "127.0.0.1") {
        return async::RunUntilComplete(client.ConnectAsync(host, port), dispatcher);
    }
    bool Eventually(const std::function<bool()>& done) { return testing::Eventually(done, &dispatcher); }

    const std::thread::id testThread = std::this_thread::get_id();
    async::ManualDispatcher dispatcher;
    Reports reports;
    bool connectedDuringError = true;
    TcpSocketClient client;
};

TEST_F(ClientTest, ConnectFailuresCompleteWithFalseAndCallNothing) {
    int closedPort;
    {
        RawListener gone;
        closedPort = gone.Port();
    }
    LogRecorder log;
    EXPECT_FALSE(Connect(closedPort));
    EXPECT_FALSE(Connect(70000));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(log.HasPrefix(ELogLevel::Exception, "ConnectAsync 127.0.0.1:"));
    Settle(&dispatcher);
    EXPECT_TRUE(reports.Events().empty());
}

TEST_F(ClientTest, PacketsGoOutAndComeBackOnTheDispatcherThread) {
    ServerFixture server(RawFactory(4), nullptr, ServerFixture::Mode::Echo);
    ASSERT_TRUE(Connect(server.Port(), "localhost"));
    EXPECT_TRUE(client.IsConnected());
    client.Send(RawNetPackage(B("ping")));
    client.Send(RawNetPackage(B("pong")));
    ASSERT_TRUE(Eventually([&] { return reports.Packets().size() == 2; }));
    EXPECT_EQ(reports.Packets(), (std::vector<Bytes>{B("ping"), B("pong")}));
}

TEST_F(ClientTest, ConnectWhileConnectedClosesTheOldConnectionQuietlyAndConnectsAnew) {
    ServerFixture server(RawFactory(4), nullptr, ServerFixture::Mode::Echo);
    ASSERT_TRUE(Connect(server.Port()));
    auto first = server.WaitAccepted(0);
    LogRecorder log;
    ASSERT_TRUE(Connect(server.Port()));
    EXPECT_TRUE(log.Has(ELogLevel::Warning, "Socket Has Connected, Now Disconnecct It"));
    ASSERT_TRUE(testing::Eventually([&] { return first.reports->Closed(); }));

    client.Send(RawNetPackage(B("second")));
    ASSERT_TRUE(Eventually([&] { return reports.Packets().size() == 1; }));
    EXPECT_EQ(server.AllAccepted().size(), 2u);
    EXPECT_TRUE(server.WaitAccepted(1).reports->Events() == std::vector<std::string>{"packet"});
    EXPECT_TRUE(reports.Ends().empty()) << "no disconnect callback for a local disconnect";
}

TEST_F(ClientTest, DisconnectForgetsTheConnectionAndDropsLaterSends) {
    ServerFixture server(RawFactory(4), nullptr, ServerFixture::Mode::Echo);
    ASSERT_TRUE(Connect(server.Port()));
    auto peer = server.WaitAccepted(0);
    client.Send(RawNetPackage(B("before")));
    client.Disconnect();
    EXPECT_FALSE(client.IsConnected());
    client.Send(RawNetPackage(B("after")));
    ASSERT_TRUE(testing::Eventually([&] { return peer.reports->Closed(); }));
    EXPECT_EQ(peer.reports->Packets(), std::vector<Bytes>{B("before")});
    Settle(&dispatcher);
    EXPECT_TRUE(reports.Events().empty());
}

TEST_F(ClientTest, ServerClosingCallsOnDisconnectOnce) {
    ServerFixture server(RawFactory(4));
    ASSERT_TRUE(Connect(server.Port()));
    server.WaitConnection(0)->Close();
    ASSERT_TRUE(Eventually([&] { return reports.Closed(); }));
    Settle(&dispatcher);
    EXPECT_EQ(reports.Events(), std::vector<std::string>{"close"});
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(ClientTest, ResetGivesTheErrorThenTheDisconnect) {
    RawListener listener;
    ASSERT_TRUE(Connect(listener.Port()));
    listener.Accept().Reset();
    ASSERT_TRUE(Eventually([&] { return reports.Closed(); }));
    EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"error", "close"}));
    EXPECT_EQ(reports.ErrorId(), static_cast<int>(asio::error::connection_reset));
    EXPECT_EQ(reports.ErrorText(), "Receive Got Socket Error: connection_reset");
    EXPECT_FALSE(connectedDuringError);
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(ClientTest, ReconnectsAfterThePeerWentAway) {
    RawListener listener;
    ASSERT_TRUE(Connect(listener.Port()));
    listener.Accept().Close();
    ASSERT_TRUE(Eventually([&] { return reports.Closed(); }));
    ASSERT_TRUE(Connect(listener.Port()));
    RawPeer second = listener.Accept();
    client.Send(RawNetPackage(B("again")));
    EXPECT_EQ(second.Read(9), (Bytes{0, 0, 0, 5, 'a', 'g', 'a', 'i', 'n'}));
}

TEST(TcpSocketClient, MayBeDestroyedWhileConnectingOrFromItsOwnCallback) {
    RawListener listener;
    {
        auto pending = std::make_unique<TcpSocketClient>(RawFactory(4));
        auto task = pending->ConnectAsync("127.0.0.1", listener.Port());
        pending.reset();
        // Completes either way (true when the connect won the race); nothing may leak.
        EXPECT_TRUE(Eventually([&] { return task.IsCompleted(); }));
    }
    auto client = std::make_unique<TcpSocketClient>(RawFactory(4));
    std::atomic<bool> destroyed{false};
    client->SetOnDisconnectCallback([&] {
        client.reset();
        destroyed = true;
    });
    auto task = client->ConnectAsync("127.0.0.1", listener.Port());
    ASSERT_TRUE(Eventually([&] { return task.IsCompleted(); }));
    ASSERT_TRUE(task.Get());
    listener.Accept().Close();  // the first client's connection
    listener.Accept().Close();
    EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
}

}  // namespace
}  // namespace zelk::core::testing
