/*
 * Relays TCP connections from loopback ports to a server on the same machine and breaks some of
 * them on purpose after a randomly drawn number of answer bytes. One acceptor thread per listener
 * takes clients, draws each one's cut and starts a relay thread, which copies bytes both ways and
 * notes the requests it sees. The mutex guards the random generator, cut settings, request log,
 * figures and connection list, which these threads share with callers. Threads wait at most 100 ms
 * at a time in poll, so they notice the stop flag without being woken. Stop joins the acceptors
 * before it collects the relays.
 */
#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace zelk::soak {
namespace {

// How a connection is cut: an ordinary close, a TCP reset, or silence with the sockets left open.
enum CutKind : int { kNone = 0, kClose = 1, kReset = 2, kStall = 3 };

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// vanished peer into an error return; without it SIGPIPE could end the whole process.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool HasPrefixNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               // The casts matter: std::tolower has undefined behaviour for negative values, which
               // plain char can hold for bytes above 127.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

/// The complete request heads at the front of `pending`, removed from it (GETs carry no body).
std::vector<RelayedRequest> ParseRequests(std::string& pending) {
    std::vector<RelayedRequest> out;
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
        const std::string_view head(pending.data(), end);
        RelayedRequest request;
        const std::size_t lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        const std::size_t a = line.find(' ');
        // For "GET /a/b.bundle?t=1 HTTP/1.1" the two spaces enclose the target, and cutting at '?'
        // leaves "/a/b.bundle". A line without two spaces leaves the path as it was constructed.
        const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        if (b != std::string_view::npos) {
            std::string_view target = line.substr(a + 1, b - a - 1);
            target = target.substr(0, target.find('?'));
            request.path = std::string(target);
        }
        // `at` stands on the CRLF before each header, hence the steps of 2. The last header has no
        // CRLF after it inside `head`, so it runs to the end and the loop stops.
        for (std::size_t at = lineEnd; at != std::string_view::npos && at < head.size();) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string_view header =
                head.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
            // The prefix is 13 characters long. "Range: bytes=100-199" leaves "100-199", and stoll
            // stops at the dash, giving 100; the end of the range is not kept.
            if (HasPrefixNoCase(header, "range: bytes="))
                request.rangeFrom = std::stoll(std::string(header.substr(13)));
            at = next;
        }
        out.push_back(std::move(request));
        // Done last, because `head` and the views cut from it point into `pending`.
        pending.erase(0, end + 4);
    }
    return out;
}

}  // namespace

// Used by the relay thread through a reference while the list holds the owning pointer, so the
// object stays put when the vector grows. `done` is set once Relay has returned, which tells Reap
// that a join will not wait long.
struct CuttingProxy::Connection {
    int client = -1;
    int upstream = -1;
    int64_t cutAt = -1;  // answer bytes after which the connection is cut; -1: never
    int kind = kNone;
    std::thread thread;
    std::atomic<bool> done{false};
};

CuttingProxy::CuttingProxy(int upstreamPort, int listeners, uint64_t seed)
    : _upstreamPort(upstreamPort), _random(seed) {
    for (int i = 0; i < listeners; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Port 0 lets the system choose a free port, which getsockname reads back below.
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 128) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(fd);
            // The destructor does not run when a constructor throws, so the listeners opened so
            // far are closed here. No acceptor has started yet.
            Stop();
            throw std::runtime_error("cutting proxy: cannot listen on 127.0.0.1");
        }
        _listeners.push_back(fd);
        _ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : _listeners)
        _acceptors.emplace_back([this, fd] { Accept(fd); });
}

CuttingProxy::~CuttingProxy() {
    Stop();
}

// The order matters: acceptors still poll the listeners and add connections, so they end before
// the sockets close and before the last Reap. A second call finds empty lists and does nothing,
// which lets the destructor call it again.
void CuttingProxy::Stop() {
    _stop = true;
    for (auto& t : _acceptors)
        t.join();
    _acceptors.clear();
    for (const int fd : _listeners)
        ::close(fd);
    _listeners.clear();
    Reap(true);
}

// Affects only connections accepted afterwards, since each draws its cut once, on arrival. A mean
// of 0 or less turns cutting off.
void CuttingProxy::SetCuts(double meanBytesBetweenCuts, double stallShare) {
    std::lock_guard lock(_mutex);
    _meanBytes = meanBytesBetweenCuts;
    _stallShare = stallShare;
}

std::vector<RelayedRequest> CuttingProxy::TakeRequests() {
    std::lock_guard lock(_mutex);
    return std::exchange(_requests, {});
}

ProxyFigures CuttingProxy::Figures() const {
    std::lock_guard lock(_mutex);
    return _figures;
}

int64_t CuttingProxy::DrawCutOffset(int* kind) {
    std::lock_guard lock(_mutex);
    *kind = kNone;
    if (_meanBytes <= 0)
        return -1;
    std::uniform_real_distribution<double> unit(0, 1);
    const double share = unit(_random);
    *kind = share < _stallShare ? kStall : share < (1 + _stallShare) / 2 ? kClose : kReset;
    // One cut in ten falls within the first 400 answer bytes, where a response head usually lies;
    // large exponential means would seldom reach it.
    if (unit(_random) < 0.1)
        return std::uniform_int_distribution<int64_t>(0, 399)(_random);
    return static_cast<int64_t>(std::exponential_distribution<double>(1 / _meanBytes)(_random));
}

void CuttingProxy::Reap(bool all) {
    std::vector<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard lock(_mutex);
        // Moves the connections to keep to the front, in order; with `all` set none are kept.
        auto split = std::stable_partition(_connections.begin(), _connections.end(),
                                           [all](const auto& c) { return !all && !c->done.load(); });
        ended.assign(std::make_move_iterator(split), std::make_move_iterator(_connections.end()));
        _connections.erase(split, _connections.end());
    }
    // Joined after the lock is released: a relay thread takes the same mutex to update its
    // figures, so joining under it could deadlock.
    for (auto& c : ended)
        c->thread.join();
}

void CuttingProxy::Accept(int listener) {
    while (!_stop) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Ended connections are collected whenever a new one arrives, so their threads do not pile
        // up during a long run.
        Reap(false);
        auto connection = std::make_unique<Connection>();
        connection->client = client;
        connection->cutAt = DrawCutOffset(&connection->kind);
        Connection& c = *connection;
        // Started before it is listed, so a reaper never meets a thread not yet assigned.
        c.thread = std::thread([this, &c] {
            Relay(c);
            c.done = true;
        });
        std::lock_guard lock(_mutex);
        ++_figures.connections;
        _connections.push_back(std::move(connection));
    }
}

// Runs on the connection's own thread and closes both sockets on every way out. Bytes are
// forwarded as received; parsing only feeds the request log.
void CuttingProxy::Relay(Connection& c) {
    c.upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(_upstreamPort);
    if (::connect(c.upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(c.upstream);
        ::close(c.client);
        return;
    }
    const int one = 1;
    ::setsockopt(c.client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string pending;   // request bytes not yet parsed
    int64_t answered = 0;  // answer bytes relayed to the client
    bool stalled = false;
    std::vector<char> buffer(std::size_t{64} * 1024);
    auto cut = [&] {
        std::lock_guard lock(_mutex);
        if (c.kind == kClose)
            ++_figures.cutsClosed;
        else if (c.kind == kReset)
            ++_figures.cutsReset;
        else
            ++_figures.cutsStalled;
    };
    while (!_stop) {
        pollfd p[2] = {{c.client, POLLIN, 0}, {c.upstream, static_cast<short>(stalled ? 0 : POLLIN), 0}};
        if (::poll(p, 2, 100) <= 0)
            continue;
        if (p[0].revents != 0) {
            const ssize_t n = ::recv(c.client, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;  // the client is gone (or gave up on a stall)
            // After a stall the client's bytes are read and dropped, so that its hanging up is
            // still noticed.
            if (stalled)
                continue;
            pending.append(buffer.data(), static_cast<std::size_t>(n));
            auto requests = ParseRequests(pending);
            if (!requests.empty()) {
                std::lock_guard lock(_mutex);
                for (auto& r : requests)
                    _requests.push_back(std::move(r));
            }
            if (!SendAll(c.upstream, buffer.data(), static_cast<std::size_t>(n)))
                break;
        }
        if (!stalled && p[1].revents != 0) {
            const ssize_t n = ::recv(c.upstream, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            int64_t relay = n;
            // `cutAt` counts all answer bytes of the connection, heads included. With cutAt 1000,
            // 900 already sent and 300 read, 100 more are relayed and the cut follows. An answer
            // ending exactly at 1000 is not cut; the next byte triggers it.
            const bool cutting = c.cutAt >= 0 && answered + n > c.cutAt;
            if (cutting)
                relay = c.cutAt - answered;
            if (relay > 0 && !SendAll(c.client, buffer.data(), static_cast<std::size_t>(relay)))
                break;
            answered += relay;
            {
                std::lock_guard lock(_mutex);
                _figures.bytesToClients += static_cast<uint64_t>(relay);
            }
            if (cutting) {
                cut();
                if (c.kind == kStall) {
                    stalled = true;  // relays nothing more; the client's time-out ends it
                    continue;
                }
                if (c.kind == kReset) {
                    // Lingering with a time of zero makes close send a reset and discard unsent
                    // data, instead of ending the stream normally.
                    const linger hard{1, 0};
                    ::setsockopt(c.client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                }
                break;
            }
        }
    }
    ::close(c.client);
    ::close(c.upstream);
}

}  // namespace zelk::soak
