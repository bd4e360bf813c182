/*
 * Loads one server with 200 clients in the same process and checks that 1000 packets per client
 * return unchanged and in order. One dispatcher thread serves the server and a second one all the
 * clients. A client starts with a window of 16 packets, and a correct echo releases the next send,
 * so traffic drives itself until the count is reached. The test thread connects, starts and
 * watches through atomic counters, then has the clients destroyed on their own dispatcher thread
 * before it stops the server.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "SocketTestSupport.h"
#include "zelk/core/net/sockets/socketclient/TcpSocketClient.h"

namespace zelk::core::testing {
namespace {

constexpr int kClients = 200;
constexpr int kPacketsPerClient = 1000;
constexpr std::size_t kMaxPayload = 4096;
constexpr int kWindow = 16;  // packets each client keeps in flight

void RaiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    // The soft limit can go up to the hard limit without special rights, so the request is capped
    // there.
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::shared_ptr<INetPackageSerializerFactory> ZelkFactory() {
    return std::make_shared<DefaultNetPackageSerializerFactory>(
        std::make_shared<DefaultZelkNetPackageFactory>(), 4);
}

// Built once, on first use, from a fixed seed, so runs use the same bytes. Clients keep spans into
// it, so it must not change or be resized afterwards.
const std::vector<std::uint8_t>& Pool() {
    static const std::vector<std::uint8_t> pool = [] {
        std::vector<std::uint8_t> bytes(1 << 20);
        std::mt19937 random(7);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        return bytes;
    }();
    return pool;
}

// A thread that runs a dispatcher's work until it is destroyed: the clients' "main thread".
class DispatcherThread {
public:
    DispatcherThread()
        : _thread([this] {
              while (!_stop.load()) {
                  // The wait is bounded so that the loop looks at _stop again even when no work
                  // arrives.
                  _dispatcher.WaitForWork(5ms);
                  _dispatcher.RunPending();
              }
          }) {}
    // Work posted after the loop's last RunPending is not run, so whatever must happen on this
    // thread has to be waited for before destruction.
    ~DispatcherThread() {
        _stop.store(true);
        _thread.join();
    }
    async::ManualDispatcher& Dispatcher() { return _dispatcher; }

private:
    async::ManualDispatcher _dispatcher;
    std::atomic<bool> _stop{false};
    // Declared last because the thread starts in the constructor and uses the two members above at
    // once.
    std::thread _thread;
};

// One client that sends numbered packets of random size and checks that each one comes
// back intact and in order. Everything it does runs on the dispatcher's thread, as a game
// client's work runs on its main thread; the test thread only watches the counters.
class EchoClient {
public:
    EchoClient(std::uint32_t id, async::Dispatcher& dispatcher)
        : _id(id), _random(id), _client(ZelkFactory(), &dispatcher) {
        // The callbacks hold this, so a client must stay at its address; the test keeps clients
        // behind unique_ptr, and a growing vector moves just the pointers.
        _client.SetOnReceiveCallback([this](const std::shared_ptr<INetPackage>& p) { OnEcho(p); });
        _client.SetOnDisconnectCallback([this] { Fail(); });
    }

    async::Task<bool> Connect(int port) { return _client.ConnectAsync("127.0.0.1", port); }

    void Start() {
        for (int i = 0; i < kWindow; ++i)
            SendNext();
    }

    // A failure counts as done, so a broken client ends the wait early instead of using up the
    // time-out.
    bool Done() const { return _received.load() == kPacketsPerClient || _failed.load(); }
    bool Failed() const { return _failed.load(); }
    int Received() const { return _received.load(); }

private:
    void SendNext() {
        if (_sent == kPacketsPerClient)
            return;
        DefaultZelkNetPackage p;
        // ProtoId runs from 0 to 999 and serves as the sequence number that OnEcho checks.
        p.ProtoId = _sent++;
        p.SessionId = _id;
        // Random bytes cut from a random place of a shared pool: cheap even unoptimised.
        const auto size = std::uniform_int_distribution<std::size_t>(0, kMaxPayload)(_random);
        // The upper bound is inclusive and keeps the slice inside the pool: for 4096 bytes the
        // start is at most 1048576 - 4096 = 1044480.
        const auto from = std::uniform_int_distribution<std::size_t>(0, Pool().size() - size)(_random);
        const std::span<const std::uint8_t> payload(Pool().data() + from, size);
        p.Data.assign(payload.begin(), payload.end());
        // Recorded before Send, so the expectation is in place whenever the echo comes.
        _expected.push_back(payload);
        _client.Send(p);
    }

    void OnEcho(const std::shared_ptr<INetPackage>& package) {
        const auto& echo = dynamic_cast<const DefaultZelkNetPackage&>(*package);
        // The count of good echoes is also the number the next one must carry. A lost, repeated or
        // reordered packet therefore fails on ProtoId, before the payload is compared.
        const int index = _received.load();
        if (_expected.empty() || echo.ProtoId != index || echo.SessionId != _id ||
            !std::ranges::equal(echo.Data, _expected.front())) {
            Fail();
            return;
        }
        _expected.pop_front();
        _received.store(index + 1);
        SendNext();
    }

    // A disconnect after the last echo is part of the normal ending and is not counted as a
    // failure.
    void Fail() {
        if (_received.load() != kPacketsPerClient)
            _failed.store(true);
    }

    const std::uint32_t _id;
    std::mt19937 _random;
    int _sent = 0;
    std::deque<std::span<const std::uint8_t>> _expected;  // slices of the pool, in send order
    std::atomic<int> _received{0};
    std::atomic<bool> _failed{false};
    TcpSocketClient _client;  // last: gone before what its callbacks touch
};

TEST(SocketLoad, TwoHundredClientsGetEveryPacketBackIntactAndInOrder) {
    // Both ends of a connection live in this process, so 200 clients need at least 400
    // descriptors; the request is for 1056.
    RaiseOpenFileLimit(4 * kClients + 256);
    DispatcherThread serverThread;
    TcpSocketServer server(ZelkFactory(), &serverThread.Dispatcher());
    std::mutex mutex;
    std::vector<std::shared_ptr<ISocketConnection>> peers;
    server.SetOnAcceptNewConnectionCallback([&](const std::shared_ptr<ISocketConnection>& c) {
        // Captures a plain pointer because a shared_ptr held by the connection's own callback
        // would keep the connection alive for good. The peers list does the owning.
        c->SetOnReceiveCallback([raw = c.get()](const std::shared_ptr<INetPackage>& p) { raw->Send(*p); });
        // Comes after the callback is set, so the first packet already finds it.
        c->BeginReceive(&serverThread.Dispatcher());
        std::lock_guard lock(mutex);
        peers.push_back(c);
    });
    ASSERT_TRUE(server.Start("127.0.0.1", 0, 256));

    DispatcherThread mainThread;
    std::vector<std::unique_ptr<EchoClient>> clients;
    std::vector<async::Task<bool>> connects;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(
            std::make_unique<EchoClient>(static_cast<std::uint32_t>(i), mainThread.Dispatcher()));
        connects.push_back(clients.back()->Connect(server.LocalPort()));
    }
    // All the connects share Eventually's default of ten seconds.
    ASSERT_TRUE(Eventually([&] {
        for (auto& t : connects) {
            if (!t.IsCompleted())
                return false;
        }
        return true;
    }));
    for (auto& t : connects)
        ASSERT_TRUE(t.Get());
    // Posted because Start touches the send counter, random generator and expectation queue, which
    // have no lock and belong to the dispatcher's thread.
    mainThread.Dispatcher().Post([&] {
        for (auto& c : clients)
            c->Start();
    });

    // No dispatcher is passed, since mainThread already pumps it and pumping here would run client
    // callbacks on a second thread. The longer time-out allows for 200000 packets averaging about
    // 2 KB, some 400 MB in each direction.
    const bool finished = Eventually(
        [&] {
            for (auto& c : clients) {
                if (!c->Done())
                    return false;
            }
            return true;
        },
        nullptr, std::chrono::seconds(120));
    int failed = 0;
    long received = 0;
    for (auto& c : clients) {
        failed += c->Failed() ? 1 : 0;
        received += c->Received();
    }
    EXPECT_TRUE(finished) << received << " of " << kClients * kPacketsPerClient << " packets back";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(received, long{kClients} * kPacketsPerClient);

    std::atomic<bool> cleared{false};
    // The lambda refers to locals of this test, so the flag is set after the clients are gone and
    // is waited for below.
    mainThread.Dispatcher().Post([&] {
        clients.clear();  // on the thread their callbacks run on
        cleared = true;
    });
    EXPECT_TRUE(Eventually([&] { return cleared.load(); }));
    server.Stop();
    // The accept callback fills peers under this mutex, so reading the list takes it too.
    std::lock_guard lock(mutex);
    for (auto& p : peers)
        p->Close();
}

}  // namespace
}  // namespace zelk::core::testing
