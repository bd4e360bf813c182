// Helpers of the socket tests: a blocking POSIX peer with time-outs (independent of the
// code under test), a thread-safe recorder of reports, a server fixture that hands over
// its accepted connections, and a bounded wait that pumps a dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "async/Dispatcher.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackage/RawNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializerFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/LineNetPackageSerializerFactory.h"
#include "zelk/core/net/sockets/socketserver/TcpSocketServer.h"

namespace zelk::core::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline Bytes B(std::string_view text) {
    return {text.begin(), text.end()};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline const Bytes& RawData(const std::shared_ptr<INetPackage>& p) {
    return dynamic_cast<const RawNetPackage&>(*p).Data;
}

inline std::shared_ptr<INetPackageSerializerFactory> RawFactory(int w, std::int32_t maxBody = 1 << 24) {
    return std::make_shared<DefaultNetPackageSerializerFactory>(std::make_shared<RawNetPackageFactory>(), w,
                                                                maxBody);
}

inline std::shared_ptr<INetPackageSerializerFactory> LineFactory(std::int32_t maxLine = 1 << 24) {
    return std::make_shared<LineNetPackageSerializerFactory>(std::make_shared<RawNetPackageFactory>(),
                                                             maxLine);
}

/// Waits until `done()` holds, running the dispatcher's work meanwhile when one is given.
inline bool Eventually(const std::function<bool()>& done, async::ManualDispatcher* dispatcher = nullptr,
                       std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (dispatcher)
            dispatcher->RunPending();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (dispatcher) {
            dispatcher->WaitForWork(2ms);
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
}

/// Lets completions that are already under way finish, then runs what they posted.
inline void Settle(async::ManualDispatcher* dispatcher = nullptr) {
    std::this_thread::sleep_for(50ms);
    if (dispatcher)
        dispatcher->RunPending();
}

/// What a connection or client reported, in order, from whichever thread reported it.
class Reports {
public:
    void Packet(const std::shared_ptr<INetPackage>& p) {
        std::lock_guard lock(_mutex);
        _packets.push_back(RawData(p));
        _events.push_back("packet");
    }
    void Error(int id, const std::string& text) {
        std::lock_guard lock(_mutex);
        _errorId = id;
        _errorText = text;
        _events.push_back("error");
    }
    void Close() {
        std::lock_guard lock(_mutex);
        _events.push_back("close");
    }

    std::vector<Bytes> Packets() const {
        std::lock_guard lock(_mutex);
        return _packets;
    }
    std::vector<std::string> Events() const {
        std::lock_guard lock(_mutex);
        return _events;
    }
    /// The events other than packets, e.g. {"error", "close"}.
    std::vector<std::string> Ends() const {
        std::vector<std::string> ends;
        for (auto& e : Events()) {
            if (e != "packet")
                ends.push_back(e);
        }
        return ends;
    }
    int ErrorId() const {
        std::lock_guard lock(_mutex);
        return _errorId;
    }
    std::string ErrorText() const {
        std::lock_guard lock(_mutex);
        return _errorText;
    }
    bool Closed() const {
        auto ends = Ends();
        return !ends.empty() && ends.back() == "close";
    }

private:
    mutable std::mutex _mutex;
    std::vector<Bytes> _packets;
    std::vector<std::string> _events;
    int _errorId = 0;
    std::string _errorText;
};

/// Records the connection's reports; the callbacks share the recorder, so it outlives
/// whatever the I/O thread is still doing when a test ends.
inline std::shared_ptr<Reports> Watch(ISocketConnection& connection) {
    auto reports = std::make_shared<Reports>();
    connection.SetOnReceiveCallback([reports](const auto& p) { reports->Packet(p); });
    connection.SetOnErrorCallback([reports](int id, const std::string& text) { reports->Error(id, text); });
    connection.SetOnCloseCallback([reports] { reports->Close(); });
    return reports;
}

/// A plain blocking TCP socket on 127.0.0.1 whose every wait is bounded.
class RawPeer {
public:
    RawPeer() = default;
    explicit RawPeer(int fd) : _fd(fd) {}
    RawPeer(RawPeer&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    RawPeer& operator=(RawPeer&& other) noexcept {
        std::swap(_fd, other._fd);
        return *this;
    }
    ~RawPeer() { Close(); }

    static RawPeer Connect(int port) {
        RawPeer peer(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address = Loopback(port);
        if (::connect(peer._fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "connect to " << port << " failed";
        }
        int on = 1;
        ::setsockopt(peer._fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return peer;
    }

    void Write(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                ADD_FAILURE() << "send failed";
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    /// Exactly `count` bytes, or fewer when the peer closes or the time runs out.
    Bytes Read(std::size_t count, std::chrono::milliseconds timeout = 10s) const {
        Bytes out(count);
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (done < count && WaitReadable(deadline)) {
            const ssize_t n = ::recv(_fd, out.data() + done, count - done, 0);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
        return out;
    }

    /// What is available, at most `max` bytes; empty when the peer closed or time ran out.
    Bytes ReadSome(std::size_t max = 65536, std::chrono::milliseconds timeout = 10s) const {
        Bytes out(max);
        ssize_t n = 0;
        if (WaitReadable(std::chrono::steady_clock::now() + timeout))
            n = ::recv(_fd, out.data(), max, 0);
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }

    /// True when the other side closed (end of stream or reset) within the time-out.
    bool SeesEnd(std::chrono::milliseconds timeout = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t byte;
        while (WaitReadable(deadline)) {
            const ssize_t n = ::recv(_fd, &byte, 1, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }

    /// Closes with a reset instead of an orderly end.
    void Reset() {
        linger hard{1, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    void Close() {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

private:
    bool WaitReadable(std::chrono::steady_clock::time_point deadline) const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{_fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
    }

    int _fd = -1;
};

/// A plain listening socket on 127.0.0.1 with a system-chosen port.
class RawListener {
public:
    RawListener() : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = RawPeer::Loopback(0);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_fd, 16);
        socklen_t size = sizeof address;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
    }
    ~RawListener() { ::close(_fd); }

    int Port() const { return _port; }
    RawPeer Accept(std::chrono::milliseconds timeout = 10s) const {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            ADD_FAILURE() << "nothing to accept";
            return RawPeer();
        }
        return RawPeer(::accept(_fd, nullptr, nullptr));
    }

private:
    int _fd;
    int _port = 0;
};

/// A started TcpSocketServer on 127.0.0.1 that keeps every connection it accepts. In
/// Echo mode each connection starts at once (on the I/O thread), records its reports and
/// sends every packet back; in Hold mode the test sets it up.
class ServerFixture {
public:
    enum class Mode { Hold, Echo };
    struct Accepted {
        std::shared_ptr<ISocketConnection> connection;
        std::shared_ptr<Reports> reports;
    };

    explicit ServerFixture(std::shared_ptr<INetPackageSerializerFactory> factory,
                           async::Dispatcher* dispatcher = nullptr, Mode mode = Mode::Hold)
        : _server(std::move(factory), dispatcher) {
        _server.SetOnAcceptNewConnectionCallback([this, mode](const std::shared_ptr<ISocketConnection>& c) {
            auto reports = std::make_shared<Reports>();
            if (mode == Mode::Echo) {
                reports = Watch(*c);
                c->SetOnReceiveCallback([raw = c.get(), reports](const std::shared_ptr<INetPackage>& p) {
                    reports->Packet(p);
                    raw->Send(*p);
                });
                c->BeginReceive();
            }
            std::lock_guard lock(_mutex);
            _accepted.push_back({c, reports});
        });
        EXPECT_TRUE(_server.Start("127.0.0.1", 0, 64));
    }
    ~ServerFixture() {
        _server.Stop();
        for (auto& a : AllAccepted())
            a.connection->Close();
    }

    TcpSocketServer& Server() { return _server; }
    int Port() const { return _server.LocalPort(); }

    std::vector<Accepted> AllAccepted() const {
        std::lock_guard lock(_mutex);
        return _accepted;
    }
    /// The n-th accepted peer, waiting for it (and pumping `dispatcher`).
    Accepted WaitAccepted(std::size_t n = 0, async::ManualDispatcher* dispatcher = nullptr) {
        EXPECT_TRUE(Eventually([&] { return AllAccepted().size() > n; }, dispatcher))
            << "no connection " << n;
        auto all = AllAccepted();
        return all.size() > n ? all[n] : Accepted{};
    }
    std::shared_ptr<ISocketConnection> WaitConnection(std::size_t n = 0,
                                                      async::ManualDispatcher* dispatcher = nullptr) {
        return WaitAccepted(n, dispatcher).connection;
    }

private:
    mutable std::mutex _mutex;
    std::vector<Accepted> _accepted;
    TcpSocketServer _server;  // last: gone before what its callback touches
};

/// Records what Log receives while it lives, then puts the default sink back.
class LogRecorder {
public:
    LogRecorder() {
        Log::LogWithLevel = [this](ELogLevel level, std::string_view text, int, const std::source_location&) {
            std::lock_guard lock(_mutex);
            _records.emplace_back(level, std::string(text));
        };
    }
    ~LogRecorder() { Log::LogWithLevel = &Log::DefaultSink; }

    bool Has(ELogLevel level, std::string_view text) const {
        std::lock_guard lock(_mutex);
        for (const auto& [l, t] : _records) {
            if (l == level && t == text)
                return true;
        }
        return false;
    }
    bool HasPrefix(ELogLevel level, std::string_view prefix) const {
        std::lock_guard lock(_mutex);
        for (const auto& [l, t] : _records) {
            if (l == level && t.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::pair<ELogLevel, std::string>> _records;
};

}  // namespace zelk::core::testing
