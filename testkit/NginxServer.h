// A real nginx serving a folder on 127.0.0.1, on a free port, with its configuration,
// pid and logs in a folder under the build tree (the working folder of the test or tool). Starts
// in the constructor, stops (SIGQUIT, then SIGKILL) in the destructor.
//
//   test::NginxServer nginx(wwwFolder);
//   if (!nginx.Running()) GTEST_SKIP() << nginx.Why();
//   url = nginx.Url("/DefaultPackage.version");
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zelk::test {

/// A port on 127.0.0.1 nothing listens on right now (bound, then released).
inline int FreeLoopbackPort() {
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads the choice back
    // into addr. The port is in network byte order there, hence ntohs.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The readiness probe of the constructor. On loopback a port without a listener refuses the
// connection at once, so polling with it is cheap. It tells only that something accepts
// connections there, not what.
inline bool CanConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Owns one nginx process and its folder. Failure to start is not thrown but kept as text in _why,
// so a test can skip itself. A positive _pid means there is a process to stop and collect, and
// Stop relies on that.
class NginxServer {
public:
    explicit NginxServer(const std::filesystem::path& root) {
        namespace fs = std::filesystem;
        std::string binary;
        for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
            if (::access(candidate, X_OK) == 0) {
                binary = candidate;
                break;
            }
        }
        if (binary.empty()) {
            _why = "nginx is not installed (scripts/setup.sh installs it)";
            // _pid is still -1 and _dir empty here, so Running is false and the destructor has
            // nothing to stop or remove.
            return;
        }
        _port = FreeLoopbackPort();
        // The process id and port in the name keep servers of concurrent test programs, and
        // several within one program, in separate folders.
        _dir = fs::current_path() / ("nginx-" + std::to_string(::getpid()) + "-" + std::to_string(_port));
        // nginx creates the last folder of each temp path itself but not its parent, so "tmp" has
        // to exist before the start.
        fs::create_directories(_dir / "tmp");
        const std::string d = _dir.string();
        const std::string conf = d + "/nginx.conf";
        // "daemon off" keeps nginx from detaching and "master_process off" keeps it to one
        // process, so _pid is the server itself and signals and waitpid reach it. The temp paths
        // replace the built-in ones, which an ordinary user may not be able to write. An absolute
        // root is expected: nginx resolves a relative one against the -p prefix, which is this
        // server's own folder. The temporary stream closes at the end of the statement, so the
        // file is complete before the fork.
        std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d
                            << "/nginx.pid;\nerror_log " << d << "/error.log warn;\n"
                            << "events { worker_connections 4096; }\n"
                            << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
                            << "  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000;\n"
                            << "  client_body_temp_path " << d << "/tmp/body;\n  proxy_temp_path " << d
                            << "/tmp/proxy;\n  fastcgi_temp_path " << d << "/tmp/fastcgi;\n  uwsgi_temp_path "
                            << d << "/tmp/uwsgi;\n  scgi_temp_path " << d << "/tmp/scgi;\n"
                            << "  server {\n    listen 127.0.0.1:" << _port << ";\n    root " << root.string()
                            << ";\n    location / { }\n  }\n}\n";
        // The death signal set in the child is tied to the thread that forks, not to the whole
        // process, so construct the server on a thread that lives as long as the server is needed.
        _pid = ::fork();
        if (_pid == 0) {
            // Dies with the test, and keeps none of its output pipes open.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(binary.c_str(), binary.c_str(), "-c", conf.c_str(), "-p", d.c_str(), "-e",
                    (d + "/error.log").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The constructor returns only once the port accepts connections, so a caller can send
        // requests right away. An early exit of nginx, for instance over a bad configuration, ends
        // the wait before the five seconds are up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (CanConnect(_port))
                return;
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                // The exit has been collected here, so clearing _pid makes the Stop below return
                // at once, and the folder stays with the error log that _why names.
                _pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        _why = "nginx did not start; see " + d + "/error.log";
        Stop();
    }
    ~NginxServer() { Stop(); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Reports what the constructor and Stop recorded and does not poll the process, so a server
    // that dies later on its own still counts as running.
    bool Running() const { return _pid > 0 && _why.empty(); }
    const std::string& Why() const { return _why; }
    int Port() const { return _port; }
    // The path is appended as it is, so it needs its leading slash.
    std::string Url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }

    // May be called more than once: after the first call _pid is -1 and the rest, the destructor's
    // call included, returns at once. SIGQUIT asks nginx to finish its open requests; 200 checks
    // 10 ms apart give it about two seconds before SIGKILL.
    void Stop() {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGQUIT);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(_pid, nullptr, WNOHANG) == _pid) {
                _pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            _pid = -1;
        }
        // The overload with an error code is used because this also runs in the destructor, where
        // an exception would end the program. A folder that cannot be removed is simply left
        // behind.
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

private:
    pid_t _pid = -1;
    int _port = 0;
    std::filesystem::path _dir;
    std::string _why;
};

}  // namespace zelk::test
