// The development server of the demo and the tests, on 127.0.0.1: the API gateway's
// remote configuration endpoint, the static content of a folder (the packed hot-update
// content), log uploads and the server time. It speaks the production formats, so the
// launcher talks to it exactly as it talks to the real services.
//
//   DevServer::Options o;
//   o.configFile = "demo/remote-config.json";
//   o.secretKey = ...; o.signKey = ...;             // the build's gateway keys
//   DevServer server(o);
//   server.Start();                                 // port 0 picks a free port
//   ... server.Url("/game_gateway/api/gateway.php") ...
//
// Routes:
//   POST /game_gateway/api/gateway.php  deciphers "param", checks "sign" and answers
//        {"code":0,"data":<enciphered configuration file>}, or {"code":N} for a refused
//        request (1 unreadable body, 2 "param" that does not open, 3 wrong signature), or
//        what `SetGatewayCode` / `SetGatewayFault` ask for.
//   GET  /<path>        files below `contentDir` (no path leaves the folder), at
//                       `contentRate` bytes per second when that is set; with a strong
//                       ETag, and ranges ("Range", honoured only while "If-Range" names
//                       the file's ETag).
//   POST /upload.php    stores the body as a new file in `uploadDir` (names chosen here):
//                       at most `maxUploadBytes` each (413 beyond, 411 without a
//                       Content-Length) and `maxUploads` files a run (507 beyond).
//   GET  /time          the server's time, decimal Unix milliseconds.
//
// It stays a tool of this machine: a request whose Host header names anything but
// "localhost", "127.0.0.1", "[::1]" or the address it serves (with its port, or none) is
// answered 421 before it is routed, so a web page whose name was re-pointed at the loopback
// address (DNS rebinding) cannot reach it. A file below `contentDir` that resolves (through
// symbolic links) outside it is answered 404. Gateway documents nested deeper than
// `kMaxGatewayDepth` are refused (code 1 or 2) before they are parsed.
//
// Thread affinity: every member may be called from any thread; handlers run on the
// server's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace devserver {

/// What the gateway answers instead of the configuration.
enum class GatewayFault {
    None,
    /// A body that is not JSON.
    Garbage,
    /// Code 0 without "data".
    NoData,
    /// "data" that is not enciphered with the key.
    WrongKey,
};

class DevServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;
        /// The remote configuration: a JSON object file, read anew for every request.
        std::filesystem::path configFile;
        /// Static content root (empty: no content route).
        std::filesystem::path contentDir;
        /// Bytes per second each content answer is sent at (0: as fast as it goes).
        int contentRate = 0;
        /// Where uploads go (empty: uploads are refused with 503).
        std::filesystem::path uploadDir;
        std::string secretKey;
        std::string signKey;
        /// HTTPS when both are given (PEM files).
        std::filesystem::path certFile;
        std::filesystem::path keyFile;
        /// The largest upload body, in bytes; also the cap of any request body.
        int64_t maxUploadBytes = 32 << 20;
        /// How many uploads one run stores.
        int maxUploads = 1000;
        /// A line on standard error for each request (method, path, status, bytes, time)
        /// and for each gateway decision.
        bool verbose = false;
    };

    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    /// Binds and starts serving; throws std::runtime_error when it cannot bind or the
    /// certificate does not load. Returns once connections are accepted.
    void Start();
    void Stop();
    /// Blocks until `Stop` (from another thread or a signal handler's thread).
    void Wait();
    int Port() const { return _port; }
    std::string Url(const std::string& path) const;

    /// Answer every gateway request with this code (0: the configuration).
    void SetGatewayCode(int code) { _code = code; }
    void SetGatewayFault(GatewayFault fault) { _fault = fault; }
    /// The deciphered parameters of every gateway request that opened, in order.
    std::vector<nlohmann::ordered_json> GatewayRequests() const;
    /// The number of gateway requests of any kind.
    int GatewayRequestCount() const { return _gatewayCount; }
    /// Forgets the requests seen so far (both of the above start again from none).
    void ForgetRequests();

    /// The deepest nesting of arrays and objects a gateway body or its parameters may have.
    static constexpr int kMaxGatewayDepth = 32;

    /// The signature the gateway expects for request parameters.
    static std::string ExpectedSign(const nlohmann::ordered_json& parameters, const std::string& signKey);

private:
    void AddRoutes();
    bool IsOwnHost(const std::string& hostHeader) const;
    bool LeavesContent(const std::string& requestPath) const;
    std::string AnswerGateway(const std::string& body);
    void Note(const std::string& line) const;

    Options _options;
    std::filesystem::path _contentRoot;  // canonical `contentDir`
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _code{0};
    std::atomic<GatewayFault> _fault{GatewayFault::None};
    std::atomic<int> _gatewayCount{0};
    std::atomic<int> _uploadCount{0};
    mutable std::mutex _mutex;
    std::vector<nlohmann::ordered_json> _requests;
};

}  // namespace devserver
