// An in-process HTTP or HTTPS server on 127.0.0.1 with a port chosen by the system,
// for tests and benchmarks. Register handlers on `Server()` before `Start()`; the server
// runs on its own threads (handlers run there) and stops with the object. Stopping waits
// up to a second for kept-alive client connections, so share one server per test suite.
//
//   test::LocalHttpServer http;
//   http.Server().Get("/v", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("1", "text/plain");
//   });
//   http.Start();
//   client.GetAsync(http.Url("/v"));
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zelk::core::test {

class TestCertificate;

class LocalHttpServer {
public:
    /// Plain HTTP.
    LocalHttpServer();
    /// HTTPS with the given certificate.
    explicit LocalHttpServer(const TestCertificate& certificate);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& Server() { return *_server; }
    /// Binds and starts listening; returns when the server accepts connections.
    void Start();
    void Stop();
    int Port() const { return _port; }
    /// scheme://host:port + path; `host` defaults to 127.0.0.1.
    std::string Url(std::string_view path, std::string_view host = "127.0.0.1") const;

    /// A port on 127.0.0.1 that nothing listens on (bound, then released).
    static int ClosedPort();

private:
    std::unique_ptr<httplib::Server> _server;
    std::string _scheme;
    std::thread _thread;
    int _port = 0;
};

}  // namespace zelk::core::test
