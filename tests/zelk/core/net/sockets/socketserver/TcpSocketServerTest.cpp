/*
 * Exercises TCP accepting over loopback, first through a bare listener and then through a server
 * fixture that hands out framed connections. Raw client sockets play the remote side, and
 * listeners are mostly opened on port 0 and asked for the port they got, so no fixed port has to
 * be free. Accepts arrive asynchronously, so tests poll with Eventually before reading counts or
 * packets. Where a ManualDispatcher is passed in, callbacks wait in its queue until the test runs
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "zelk/core/net/sockets/SocketTestSupport.h"
#include "zelk/core/net/sockets/socketlistener/TcpSocketListener.h"

namespace zelk::core::testing {
namespace {

// Counts any connect failure as a refusal. When something does listen, the probe makes a real
// connection that would reach the accept callback, so calling it on a live port would disturb the
// accepted counts.
bool Refused(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = RawPeer::Loopback(port);
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    ::close(fd);
    return refused;
}

class ListenerTest : public ::testing::Test {
protected:
    ListenerTest() {
        listener.SetOnAcceptCallback([this](asio::ip::tcp::socket socket) {
            // The callback may run on another thread than the test body, so the list is touched
            // only under the mutex, here and in AcceptedCount. Keeping each socket also holds its
            // connection open.
            std::lock_guard lock(mutex);
            accepted.push_back(std::move(socket));
        });
    }
    std::size_t AcceptedCount() {
        std::lock_guard lock(mutex);
        return accepted.size();
    }

    std::mutex mutex;
    std::vector<asio::ip::tcp::socket> accepted;
    // Declared last so that it is destroyed first, while the mutex and list its callback uses
    // still exist.
    TcpSocketListener listener;
};

TEST_F(ListenerTest, ListeningAgainClosesTheOldSocketAndAcceptsOnTheNewOne) {
    LogRecorder log;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 8));
    const int first = listener.LocalPort();
    EXPECT_TRUE(log.Has(ELogLevel::Info, "Listen 127.0.0.1:" + std::to_string(first) + " Succ"));
    RawPeer one = RawPeer::Connect(first);
    ASSERT_TRUE(Eventually([&] { return AcceptedCount() == 1; }));

    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 8));
    EXPECT_TRUE(log.Has(ELogLevel::Warning, "Socket Has Listen, Now Close It"));
    EXPECT_TRUE(log.Has(ELogLevel::Info, "Close Accept"));
    const int second = listener.LocalPort();
    EXPECT_TRUE(Refused(first));
    RawPeer two = RawPeer::Connect(second);
    // The list is never cleared, so 2 means one accept on each of the two listening sockets.
    ASSERT_TRUE(Eventually([&] { return AcceptedCount() == 2; }));

    listener.Close();
    EXPECT_FALSE(listener.IsListening());
    EXPECT_TRUE(Refused(second));
    // The connection from the second peer is still held open with this same local port, so the
    // bind must succeed beside it.
    ASSERT_TRUE(listener.Listen("127.0.0.1", second, 8)) << "the same port again after Close";
    RawPeer three = RawPeer::Connect(second);
    EXPECT_TRUE(Eventually([&] { return AcceptedCount() == 3; }));
}

TEST_F(ListenerTest, BadAddressesAndTakenPortsGiveFalse) {
    TcpSocketListener holder;
    ASSERT_TRUE(holder.Listen("127.0.0.1", 0, 8));
    struct Case {
        std::string ip;
        int port;
    };
    // The last case needs holder to keep listening through the whole loop; 65536 is one above the
    // largest port.
    const std::vector<Case> cases = {
        {"localhost", 0}, {"256.0.0.1", 0},     {"::1", 0},
        {"", 0},          {"127.0.0.1", 65536}, {"127.0.0.1", holder.LocalPort()},
    };
    LogRecorder log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip + ":" + std::to_string(c.port));
        EXPECT_FALSE(listener.Listen(c.ip, c.port, 8));
        EXPECT_FALSE(listener.IsListening());
    }
    EXPECT_TRUE(log.HasPrefix(ELogLevel::Exception, ""));
}

TEST_F(ListenerTest, AcceptsReportedThroughTheDispatcherAreDroppedAfterClose) {
    async::ManualDispatcher dispatcher;
    int calls = 0;
    TcpSocketListener posted(&dispatcher);
    posted.SetOnAcceptCallback([&](asio::ip::tcp::socket) { ++calls; });
    ASSERT_TRUE(posted.Listen("127.0.0.1", 0, 8));
    RawPeer peer = RawPeer::Connect(posted.LocalPort());
    ASSERT_TRUE(Eventually([&] { return dispatcher.PendingCount() == 1; }));
    // The accept is already queued but has not run, so the check for closing has to happen when
    // the queued work runs, not when it is posted.
    posted.Close();
    dispatcher.RunPending();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(peer.SeesEnd()) << "the undelivered socket is closed";
}

TEST(TcpSocketServer, TwoPeersGetTwoConnectionsWithTheirOwnFramingState) {
    async::ManualDispatcher dispatcher;
    ServerFixture fixture(RawFactory(2), &dispatcher);
    RawPeer a = RawPeer::Connect(fixture.Port());
    auto first = fixture.WaitConnection(0, &dispatcher);
    RawPeer b = RawPeer::Connect(fixture.Port());
    auto second = fixture.WaitConnection(1, &dispatcher);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->RemotePort(), second->RemotePort());
    auto fromA = Watch(*first);
    auto fromB = Watch(*second);
    first->BeginReceive(&dispatcher);
    second->BeginReceive(&dispatcher);

    // Frames here carry a two-byte big-endian length. A still lacks two bytes, so with shared
    // state B's 0x00 0x02 would be swallowed as the rest of A's frame.
    a.Write({0x00, 0x03, 'a'});       // half a frame on A
    b.Write({0x00, 0x02, 'b', 'b'});  // a whole one on B
    ASSERT_TRUE(Eventually([&] { return fromB->Packets().size() == 1; }, &dispatcher));
    a.Write({'a', 'a'});
    ASSERT_TRUE(Eventually([&] { return fromA->Packets().size() == 1; }, &dispatcher));
    EXPECT_EQ(fromA->Packets(), std::vector<Bytes>{B("aaa")});
    EXPECT_EQ(fromB->Packets(), std::vector<Bytes>{B("bb")});

    second->Send(RawNetPackage(B("to b")));
    // Six bytes are the two-byte length, 4, and the four bytes of text.
    EXPECT_EQ(b.Read(6), (Bytes{0, 4, 't', 'o', ' ', 'b'}));
}

TEST(TcpSocketServer, StopEndsAcceptingButLeavesHandedOutConnectionsOpen) {
    ServerFixture fixture(RawFactory(4), nullptr, ServerFixture::Mode::Echo);
    const int port = fixture.Port();
    RawPeer peer = RawPeer::Connect(port);
    ASSERT_TRUE(fixture.WaitConnection());
    fixture.Server().Stop();
    EXPECT_TRUE(Refused(port));
    peer.Write({0, 0, 0, 2, 'o', 'k'});
    EXPECT_EQ(peer.Read(6), (Bytes{0, 0, 0, 2, 'o', 'k'}));
}

}  // namespace
}  // namespace zelk::core::testing
