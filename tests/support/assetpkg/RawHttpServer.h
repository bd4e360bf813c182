// A loopback HTTP server whose handlers write the raw answer bytes themselves, for faults a
// real server does not produce: ignoring Range, cutting a body short, trickling, lying
// about sizes. One request per connection (handlers should answer "Connection: close").
// Handlers run on one thread per connection; the server stops and joins them when it goes.
//
//   test::RawHttpServer raw([](const test::RawRequest& req, test::RawConnection& c) {
//       c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
//   });
//   raw.Url("/x");
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelk::test {

// Filled once by Serve from the request line and headers, before the handler sees it. Body bytes
// are not kept, even when some arrive together with the headers.
struct RawRequest {
    std::string method;
    std::string path;                            // with the query
    std::map<std::string, std::string> headers;  // lower-case names
    // The lookup is exact and the stored names are lower-case, so Header("range") finds the value
    // where Header("Range") gives an empty string. A missing header and one with an empty value
    // look the same.
    std::string Header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class RawConnection {
public:
    explicit RawConnection(int fd, const std::atomic<bool>& stopping) : _fd(fd), _stopping(stopping) {}
    /// False once the peer is gone or the server stops.
    bool Send(std::string_view bytes) {
        // send may take just part of the bytes, so the rest is offered again until nothing is
        // left.
        while (!bytes.empty()) {
            if (_stopping)
                return false;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
            // would end the whole test process.
            const ssize_t n = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    /// Sleeps up to `ms`, less when the server stops.
    void Sleep(int ms) {
        // The wait goes in 5 ms steps so that a stopping server is noticed soon. The length rounds
        // up to whole steps: 12 ms takes three of them, at i = 0, 5 and 10.
        for (int i = 0; i < ms && !_stopping; i += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    // Borrowed: Serve closes the descriptor after the handler returns, so a handler must not keep
    // the connection beyond its call.
    int _fd;
    const std::atomic<bool>& _stopping;
};

using RawHandler = std::function<void(const RawRequest&, RawConnection&)>;

// The acceptor and the workers all use this object through its raw address, which is why it can be
// neither copied nor moved and joins them before its members go.
class RawHttpServer {
public:
    explicit RawHttpServer(RawHandler handler) : _handler(std::move(handler)) {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays zero, so the system picks a free one and tests can run side by side.
        // getsockname then reads back which one it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        ::listen(_listen, 64);
        // Started last, when the socket is already listening, so a client can connect as soon as
        // the constructor returns.
        _acceptor = std::thread([this] { Accept(); });
    }
    ~RawHttpServer() {
        // Order matters: the flag ends the loops, joining the acceptor guarantees that no worker
        // is added any more, and then the workers can be collected.
        _stopping = true;
        _acceptor.join();
        ::close(_listen);
        std::vector<std::thread> workers;
        {
            // The threads are moved out and joined without the lock, because a worker still takes
            // _mutex in Serve to record its request and would otherwise deadlock with the join.
            std::lock_guard lock(_mutex);
            workers.swap(_workers);
        }
        for (auto& t : workers)
            t.join();
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return _port; }
    std::string Url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    int Requests() const { return _requests.load(); }
    /// Every request seen so far, in arrival order.
    std::vector<RawRequest> Seen() const {
        std::lock_guard lock(_mutex);
        return _seen;
    }

    /// A complete answer with a body (status 200 unless given).
    static std::string Answer(std::string_view body, const std::string& extraHeaders = "", int status = 200,
                              const std::string& reason = "OK") {
        // The blank line follows extraHeaders directly, so each extra header must bring its own
        // line end, as in "ETag: x\r\n".
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
               extraHeaders + "\r\n" + std::string(body);
    }

private:
    void Accept() {
        while (!_stopping) {
            // The 20 ms limit bounds how long the destructor waits for this loop to see the flag.
            pollfd p{_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard lock(_mutex);
            _workers.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        std::string head;
        char buffer[4096];
        // The head may arrive in pieces, so it is collected until the blank line, a closed peer or
        // a stop.
        while (head.find("\r\n\r\n") == std::string::npos && !_stopping) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        RawRequest request;
        std::size_t lineEnd = head.find("\r\n");
        // Without one full line there is no request: the connection closes uncounted and the
        // handler is not called.
        if (lineEnd != std::string::npos) {
            const std::string line = head.substr(0, lineEnd);
            // For "GET /x?a=1 HTTP/1.1" the spaces are at 3 and 10, so the path is the 6
            // characters from 4, "/x?a=1".
            const auto s1 = line.find(' ');
            const auto s2 = line.find(' ', s1 + 1);
            request.method = line.substr(0, s1);
            request.path = line.substr(s1 + 1, s2 - s1 - 1);
            std::size_t at = lineEnd + 2;
            while (true) {
                const std::size_t end = head.find("\r\n", at);
                // An empty line, where the next line end is right at the start, closes the
                // headers.
                if (end == std::string::npos || end == at)
                    break;
                const std::string h = head.substr(at, end - at);
                const auto colon = h.find(':');
                if (colon != std::string::npos) {
                    std::string name = h.substr(0, colon);
                    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
                    std::string value = h.substr(colon + 1);
                    while (!value.empty() && value.front() == ' ')
                        value.erase(0, 1);
                    // A repeated header keeps its last value.
                    request.headers[name] = value;
                }
                at = end + 2;
            }
            // Counted and recorded before the handler runs, so a test can see a request whose
            // answer is still being sent.
            ++_requests;
            {
                std::lock_guard lock(_mutex);
                _seen.push_back(request);
            }
            RawConnection connection(fd, _stopping);
            _handler(request, connection);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    RawHandler _handler;
    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _requests{0};
    std::thread _acceptor;
    mutable std::mutex _mutex;
    std::vector<std::thread> _workers;
    std::vector<RawRequest> _seen;
};

}  // namespace zelk::test
