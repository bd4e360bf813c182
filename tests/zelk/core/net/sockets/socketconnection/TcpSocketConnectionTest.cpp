#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "zelk/core/base/Exception.h"
#include "zelk/core/net/sockets/SocketTestSupport.h"
#include "zelk/core/net/sockets/socketconnection/TcpSocketConnection.h"

namespace zelk::core::testing {
namespace {

struct Framing {
    const char* name;
    std::shared_ptr<INetPackageSerializerFactory> (*factory)();
};

void PrintTo(const Framing& framing, std::ostream* out) {
    *out << framing.name;
}

const Framing kFramings[] = {
    {"W2", [] { return RawFactory(2); }},
    {"W4", [] { return RawFactory(4); }},
    {"Line", [] { return LineFactory(); }},
};

Bytes Frame(INetPackageSerializerFactory& factory, std::string_view body) {
    return factory.CreateNetPackageSerializer()->Serialize(RawNetPackage(B(body)));
}

// A server-side connection of the framing under test, not yet receiving, and its peer.
class FramingTest : public ::testing::TestWithParam<Framing> {
protected:
    void SetUp() override {
        factory = GetParam().factory();
        fixture = std::make_unique<ServerFixture>(factory);
        peer = RawPeer::Connect(fixture->Port());
        connection = fixture->WaitConnection();
        ASSERT_TRUE(connection);
    }

    std::shared_ptr<INetPackageSerializerFactory> factory;
    std::unique_ptr<ServerFixture> fixture;
    RawPeer peer;
    std::shared_ptr<ISocketConnection> connection;
};

TEST_P(FramingTest, FramesSplitOneBytePerWriteAndMergedInOneWriteArriveWhole) {
    auto reports = Watch(*connection);
    connection->BeginReceive();

    for (std::uint8_t byte : Frame(*factory, "split")) {
        peer.Write({byte});
        std::this_thread::sleep_for(1ms);  // give each byte its own receive
    }
    peer.Write(Concat({Frame(*factory, "one"), Frame(*factory, ""), Frame(*factory, "three")}));
    ASSERT_TRUE(Eventually([&] { return reports->Packets().size() == 4; }));
    EXPECT_EQ(reports->Packets(), (std::vector<Bytes>{B("split"), B("one"), B(""), B("three")}));
    EXPECT_TRUE(reports->Ends().empty());
}

TEST_P(FramingTest, SendsFromSeveralThreadsLeaveWholeAndInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Bodies of growing size, up to 30000 bytes (framable with W = 2).
                std::string body = std::to_string(t) + ":" + std::to_string(i) + ":";
                body.append(static_cast<std::size_t>(i * 150), static_cast<char>('a' + t));
                connection->Send(RawNetPackage(B(body)));
            }
        });
    }
    for (auto& s : senders)
        s.join();

    auto reader = factory->CreateNetPackageSerializer();
    std::vector<int> next(kThreads, 0);
    int received = 0;
    while (received < kThreads * kPerThread) {
        const Bytes chunk = peer.ReadSome();
        ASSERT_FALSE(chunk.empty()) << "stream ended after " << received << " frames";
        for (const auto& p : reader->Deserialize(chunk)) {
            const std::string body(RawData(p).begin(), RawData(p).end());
            const int t = body[0] - '0';
            const std::string head = std::to_string(t) + ":" + std::to_string(next[t]) + ":";
            ASSERT_EQ(body.substr(0, head.size()), head) << "frame " << received;
            ASSERT_EQ(body.size(), head.size() + static_cast<std::size_t>(next[t] * 150));
            ++next[t];
            ++received;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Framings, FramingTest, ::testing::ValuesIn(kFramings),
                         [](const auto& info) { return std::string(info.param.name); });

class ConnectionTest : public ::testing::Test {
protected:
    void Open(std::shared_ptr<INetPackageSerializerFactory> factory, bool withDispatcher) {
        _dispatcher = withDispatcher ? &dispatcher : nullptr;
        fixture = std::make_unique<ServerFixture>(std::move(factory), _dispatcher);
        peer = RawPeer::Connect(fixture->Port());
        connection = fixture->WaitConnection(0, _dispatcher);
        ASSERT_TRUE(connection);
        reports = Watch(*connection);
        connection->BeginReceive(_dispatcher);
    }
    bool Eventually(const std::function<bool()>& done) { return testing::Eventually(done, _dispatcher); }

    async::ManualDispatcher dispatcher;  // first: outlives the connections
    async::ManualDispatcher* _dispatcher = nullptr;
    std::unique_ptr<ServerFixture> fixture;
    RawPeer peer;
    std::shared_ptr<ISocketConnection> connection;
    std::shared_ptr<Reports> reports;
};

TEST_F(ConnectionTest, LargeFramesGoOutAcrossPartialSendsAndComeInWhole) {
    Open(RawFactory(4), false);
    Bytes big(8 << 20);  // larger than the socket takes at once while the peer is not reading
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    connection->Send(RawNetPackage(big));
    connection->Send(RawNetPackage(B("after")));
    std::this_thread::sleep_for(20ms);

    const Bytes first = peer.Read(4 + big.size());
    ASSERT_EQ(first.size(), 4 + big.size());
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0x00, 0x80, 0x00, 0x00}));
    EXPECT_TRUE(std::equal(big.begin(), big.end(), first.begin() + 4));
    EXPECT_EQ(peer.Read(9), (Bytes{0, 0, 0, 5, 'a', 'f', 't', 'e', 'r'}));

    // Back the other way: a frame received into the serializer's own room, one too large
    // for that, and a small one behind them in the same stream.
    const Bytes medium(300 * 1024, 'm');
    const Bytes large(big.begin(), big.begin() + (2 << 20));
    auto framer = RawFactory(4)->CreateNetPackageSerializer();
    peer.Write(Concat({framer->Serialize(RawNetPackage(medium)), framer->Serialize(RawNetPackage(large)),
                       framer->Serialize(RawNetPackage(B("tail")))}));
    ASSERT_TRUE(Eventually([&] { return reports->Packets().size() == 3; }));
    EXPECT_TRUE(reports->Packets() == (std::vector<Bytes>{medium, large, B("tail")}));
}

// Long payloads are written from the package itself when they go out at once: what has to
// wait must have been copied before Send returned.
TEST_F(ConnectionTest, APackageChangedOrGoneAfterSendDoesNotChangeWhatIsSent) {
    Open(RawFactory(4), false);
    auto reader = RawFactory(4)->CreateNetPackageSerializer();
    const auto receive = [&](std::size_t body) {
        auto packets = reader->Deserialize(peer.Read(4 + body));
        return packets.size() == 1 ? RawData(packets[0]) : Bytes{};
    };

    // Larger than the socket takes while the peer is not reading: the rest waits. The
    // second queues behind it.
    auto first = std::make_unique<RawNetPackage>(Bytes(8 << 20, 'a'));
    RawNetPackage second(Bytes(100000, 'c'));
    connection->Send(*first);
    std::fill(first->Data.begin(), first->Data.end(), 'b');
    first.reset();
    connection->Send(second);
    std::fill(second.Data.begin(), second.Data.end(), 'd');
    EXPECT_EQ(receive(8 << 20), Bytes(8 << 20, 'a'));
    EXPECT_EQ(receive(100000), Bytes(100000, 'c'));

    // Taken by the socket at once, or partly: the same either way.
    RawNetPackage third(Bytes(60000, 'e'));
    connection->Send(third);
    std::fill(third.Data.begin(), third.Data.end(), 'f');
    EXPECT_EQ(receive(60000), Bytes(60000, 'e'));
}

TEST_F(ConnectionTest, CloseSendsTheQueuedFramesThenEndsWithoutReportingAndIgnoresLaterSends) {
    Open(RawFactory(2), true);
    const Bytes big(30000, 'q');
    connection->Send(RawNetPackage(big));
    connection->Send(RawNetPackage(B("x")));
    connection->Send(RawNetPackage(B("yz")));
    connection->Close();
    connection->Send(RawNetPackage(B("late")));

    auto reader = RawFactory(2)->CreateNetPackageSerializer();
    std::vector<Bytes> got;
    for (const auto& p : reader->Deserialize(peer.Read(2 + 30000 + 3 + 4)))
        got.push_back(RawData(p));
    EXPECT_EQ(got, (std::vector<Bytes>{big, B("x"), B("yz")}));
    EXPECT_TRUE(peer.SeesEnd());
    Settle(&dispatcher);
    EXPECT_TRUE(reports->Events().empty());
}

TEST_F(ConnectionTest, PeerEndIsReportedOnceWithoutAnError) {
    Open(RawFactory(4), false);
    peer.Write(Frame(*RawFactory(4), "last words"));
    peer.Close();
    ASSERT_TRUE(Eventually([&] { return reports->Closed(); }));
    Settle();
    EXPECT_EQ(reports->Events(), (std::vector<std::string>{"packet", "close"}));
    EXPECT_EQ(reports->Packets(), std::vector<Bytes>{B("last words")});
}

TEST_F(ConnectionTest, PeerResetIsReportedAsASocketErrorThenAClose) {
    Open(RawFactory(4), true);
    peer.Reset();
    ASSERT_TRUE(Eventually([&] { return reports->Closed(); }));
    EXPECT_EQ(reports->Ends(), (std::vector<std::string>{"error", "close"}));
    EXPECT_EQ(reports->ErrorId(), static_cast<int>(asio::error::connection_reset));
    EXPECT_EQ(reports->ErrorText(), "Receive Got Socket Error: connection_reset");
}

TEST_F(ConnectionTest, MalformedInputIsErrorMinusOneThenCloseAndTheSocketIsReleased) {
    struct Case {
        const char* name;
        std::shared_ptr<INetPackageSerializerFactory> factory;
        Bytes bytes;
    };
    auto zelk4 = std::make_shared<DefaultNetPackageSerializerFactory>(
        std::make_shared<DefaultZelkNetPackageFactory>(), 4);
    const std::vector<Case> cases = {
        {"W2 negative length", RawFactory(2), {0x80, 0x01, 'a'}},
        {"W4 negative length", RawFactory(4), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"W4 above the default 16 MiB limit", RawFactory(4), {0x01, 0x00, 0x00, 0x01}},
        {"W4 above a set limit", RawFactory(4, 1000), {0x00, 0x00, 0x03, 0xE9}},
        {"packet data longer than its frame", zelk4, {0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9}},
        {"line longer than its limit", LineFactory(8), B("0123456789")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFixture server(c.factory);
        RawPeer client = RawPeer::Connect(server.Port());
        auto accepted = server.WaitConnection();
        ASSERT_TRUE(accepted);
        auto caseReports = Watch(*accepted);
        accepted->BeginReceive();
        client.Write(c.bytes);
        ASSERT_TRUE(testing::Eventually([&] { return caseReports->Closed(); }));
        EXPECT_EQ(caseReports->Ends(), (std::vector<std::string>{"error", "close"}));
        EXPECT_EQ(caseReports->ErrorId(), -1);
        EXPECT_EQ(caseReports->ErrorText().rfind("Receive Catch Exception: ", 0), 0u)
            << caseReports->ErrorText();
        EXPECT_TRUE(client.SeesEnd());
    }
}

// Keeps posted jobs apart so a test can see how many there were and run them one by one.
class JobQueue : public async::Dispatcher {
public:
    void Post(std::function<void()> work) override {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(work));
    }
    std::vector<std::function<void()>> Take() {
        std::lock_guard lock(_mutex);
        return std::exchange(_jobs, {});
    }
    std::size_t Count() {
        std::lock_guard lock(_mutex);
        return _jobs.size();
    }

private:
    std::mutex _mutex;
    std::vector<std::function<void()>> _jobs;
};

TEST(TcpSocketConnection, WithADispatcherOneReceiveIsOnePostedJobDeliveringItsPacketsInOrder) {
    JobQueue jobs;
    int running = 0;
    std::vector<std::pair<int, Bytes>> seen;
    ServerFixture server(RawFactory(4));
    RawPeer client = RawPeer::Connect(server.Port());
    auto accepted = server.WaitConnection();
    ASSERT_TRUE(accepted);
    accepted->SetOnReceiveCallback([&](const auto& p) { seen.emplace_back(running, RawData(p)); });
    accepted->BeginReceive(&jobs);

    client.Write(Concat({Frame(*RawFactory(4), "first"), Frame(*RawFactory(4), "second")}));
    ASSERT_TRUE(Eventually([&] { return jobs.Count() > 0; }));
    Settle();
    auto posted = jobs.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(seen.empty()) << "delivered outside the dispatcher";
    for (auto& job : posted) {
        ++running;
        job();
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, Bytes>>{{1, B("first")}, {1, B("second")}}));
    accepted->Close();
}

TEST_F(ConnectionTest, CloseDropsReportsStillWaitingInTheDispatcher) {
    Open(RawFactory(4), true);
    peer.Write(Frame(*RawFactory(4), "unread"));
    peer.Close();
    ASSERT_TRUE(testing::Eventually([&] { return dispatcher.PendingCount() >= 2; }));  // packet, close
    connection->Close();
    dispatcher.RunPending();
    EXPECT_TRUE(reports->Events().empty());
}

TEST_F(ConnectionTest, ReceiveCallbackErrorWithoutDispatcherFailsTheConnection) {
    Open(RawFactory(4), false);
    connection->SetOnReceiveCallback([](const auto&) { throw InvalidOperationException("handler broke"); });
    peer.Write(Frame(*RawFactory(4), "boom"));
    ASSERT_TRUE(Eventually([&] { return reports->Closed(); }));
    EXPECT_EQ(reports->ErrorId(), -1);
    EXPECT_EQ(reports->ErrorText().rfind("Receive Catch Exception: handler broke\n", 0), 0u);
    EXPECT_TRUE(peer.SeesEnd());
}

TEST_F(ConnectionTest, EndPointIsReadAndBeginReceiveRunsOnce) {
    Open(RawFactory(4), false);
    EXPECT_EQ(connection->RemoteIp(), "127.0.0.1");
    EXPECT_GT(connection->RemotePort(), 0);
    EXPECT_THROW(connection->BeginReceive(), InvalidOperationException);
}

}  // namespace
}  // namespace zelk::core::testing
