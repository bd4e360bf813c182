/*
 * Wraps a cpp-httplib server so that a test can run it on a loopback port and tear it down again.
 * The constructors only configure the server; Start() binds a port, hands the accept loop to a
 * thread and waits until that loop runs. Url() depends on the port stored by Start(), so it gives
 * usable addresses only afterwards. Stop() ends the loop and joins the thread, and the destructor
 * goes through it too.
 */
#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/TestCertificate.h"

namespace zelk::core::test {

namespace {

// Stopping waits for every kept-alive connection to idle out: keep that wait short.
constexpr time_t KeepAliveSeconds = 1;
}  // namespace

LocalHttpServer::LocalHttpServer() : _server(std::make_unique<httplib::Server>()), _scheme("http") {
    _server->set_keep_alive_timeout(KeepAliveSeconds);
    _server->set_tcp_nodelay(true);
}

LocalHttpServer::LocalHttpServer(const TestCertificate& certificate)
    : _server(std::make_unique<httplib::SSLServer>(certificate.CertPath().c_str(),
                                                   certificate.KeyPath().c_str())),
      _scheme("https") {
    // The SSL server reports a certificate or key it could not load only through is_valid(), so
    // the failure is raised here instead of surfacing later in Start().
    if (!_server->is_valid())
        throw std::runtime_error("LocalHttpServer: the TLS server did not accept the certificate");
    _server->set_keep_alive_timeout(KeepAliveSeconds);
    _server->set_tcp_nodelay(true);
}

LocalHttpServer::~LocalHttpServer() {
    Stop();
}

void LocalHttpServer::Start() {
    // Binding on the caller's thread, apart from listening, means _port is set before the server
    // thread exists.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0)
        throw std::runtime_error("LocalHttpServer: bind failed");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!_server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("LocalHttpServer: did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LocalHttpServer::Stop() {
    // Covers a server that was never started and a second call, such as the destructor's after an
    // explicit Stop().
    if (!_thread.joinable())
        return;
    _server->stop();
    _thread.join();
}

std::string LocalHttpServer::Url(std::string_view path, std::string_view host) const {
    return _scheme + "://" + std::string(host) + ":" + std::to_string(_port) + std::string(path);
}

int LocalHttpServer::ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("ClosedPort: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() then writes the choice back into
    // addr.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    if (!ok)
        throw std::runtime_error("ClosedPort: bind");
    return ntohs(addr.sin_port);
}

}  // namespace zelk::core::test
