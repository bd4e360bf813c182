#include "tools/devserver/DevServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "launcher/fsm/launch/detail/GatewayCipher.h"
#include "zelk/core/utils/CodecUtils.h"

namespace devserver {

namespace {

constexpr const char* kGatewayPath = "/game_gateway/api/gateway.php";

// Refusals of the gateway itself (the faults a test asks for are separate).
constexpr int kUnreadableBody = 1;
constexpr int kParamDoesNotOpen = 2;
constexpr int kWrongSign = 3;

std::string Answer(int code) {
    return nlohmann::ordered_json{{"code", code}}.dump();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A parameter's text in the signature: strings as they are, numbers in decimal.
std::string SignPart(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<int64_t>());
    return value.dump();
}

// Whether the arrays and objects of a JSON text nest deeper than `limit`, counted on the
// bytes (strings skipped) so that nothing recursive ever walks a deeper document.
bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Per server thread: when the request being answered was taken up (for the request log).
thread_local std::optional<std::chrono::steady_clock::time_point> tRequestStart;

}  // namespace

DevServer::DevServer(Options options) : _options(std::move(options)) {}

DevServer::~DevServer() {
    Stop();
}

// Joins the values with no separator, appends the key and takes the MD5. With proj_id "p", pack_id
// 7 and nothing else, the hashed text is "p7" followed by the key. A missing parameter adds
// nothing, and "sign" itself is not among the names.
std::string DevServer::ExpectedSign(const nlohmann::ordered_json& parameters, const std::string& signKey) {
    // The order is part of the signature: swapping two names changes the hash for the same
    // parameters.
    static constexpr const char* kSigned[] = {"proj_id",      "pack_id",    "package_name",     "platform",
                                              "os",           "channel",    "game_version",     "app_version",
                                              "plat_version", "query_time", "force_white_list", "develop",
                                              "custom"};
    std::string text;
    for (const char* key : kSigned)
        text += SignPart(parameters.value(key, nlohmann::ordered_json("")));
    return zelk::core::CodecUtils::Md5String(text + signKey);
}

void DevServer::Start() {
    const bool tls = !_options.certFile.empty() && !_options.keyFile.empty();
    if (tls) {
        auto server =
            std::make_unique<httplib::SSLServer>(_options.certFile.c_str(), _options.keyFile.c_str());
        if (!server->is_valid())
            throw std::runtime_error("the certificate or its key does not load");
        _server = std::move(server);
    } else {
        _server = std::make_unique<httplib::Server>();
    }
    if (!_options.contentDir.empty()) {
        std::error_code ec;
        _contentRoot = std::filesystem::canonical(_options.contentDir, ec);
        if (ec)
            throw std::runtime_error("content folder not found: " + _options.contentDir.string());
    }
    AddRoutes();
    // Short keep-alive: a client that keeps a connection open must not hold up Stop for long.
    _server->set_keep_alive_timeout(1);
    if (_options.port == 0) {
        _port = _server->bind_to_any_port(_options.host);
    } else {
        _port = _server->bind_to_port(_options.host, _options.port) ? _options.port : -1;
    }
    if (_port <= 0)
        throw std::runtime_error("cannot listen on " + _options.host + ":" + std::to_string(_options.port));
    _thread = std::thread([this] { _server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!_server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The order matters: the thread ends only after stop, so joining first would block. A second call
// finds nothing to join, and a call before Start does nothing.
void DevServer::Stop() {
    if (_server)
        _server->stop();
    if (_thread.joinable())
        _thread.join();
}

// Blocks until the listening ends for some other reason; it does not ask the server to stop.
void DevServer::Wait() {
    if (_thread.joinable())
        _thread.join();
}

// Meaningful after Start, which sets the port. The test for TLS has to stay the same as the one
// there, or the scheme would not match the server.
std::string DevServer::Url(const std::string& path) const {
    const bool tls = !_options.certFile.empty() && !_options.keyFile.empty();
    return std::string(tls ? "https" : "http") + "://" + _options.host + ":" + std::to_string(_port) + path;
}

// Returns a copy made under the lock, so the caller can read it while further requests arrive.
// Requests refused for a wrong signature are included; those that could not be opened are not.
std::vector<nlohmann::ordered_json> DevServer::GatewayRequests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

void DevServer::ForgetRequests() {
    std::lock_guard lock(_mutex);
    _requests.clear();
    _gatewayCount = 0;
}

void DevServer::Note(const std::string& line) const {
    if (_options.verbose)
        std::fprintf(stderr, "zelk-devserver: %s\n", line.c_str());
}

bool DevServer::IsOwnHost(const std::string& hostHeader) const {
    std::string host = Lower(hostHeader), port;
    const auto close = host.rfind(']');
    const auto colon = host.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    if (!port.empty() && port != std::to_string(_port))
        return false;
    const std::string own =
        Lower(_options.host.find(':') != std::string::npos ? "[" + _options.host + "]" : _options.host);
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == own;
}

bool DevServer::LeavesContent(const std::string& requestPath) const {
    // The file the static route would answer with (its rule: a folder gives index.html).
    std::filesystem::path file = _contentRoot / std::filesystem::path(requestPath).relative_path();
    if (!requestPath.empty() && requestPath.back() == '/')
        file /= "index.html";
    std::error_code ec;
    const auto real = std::filesystem::canonical(file, ec);
    if (ec)
        return false;  // missing: the static route answers 404 itself
    return std::mismatch(_contentRoot.begin(), _contentRoot.end(), real.begin(), real.end()).first !=
           _contentRoot.end();
}

void DevServer::AddRoutes() {
    // Before any route: the Host header, the request body's size, and links that leave
    // the content folder.
    _server->set_payload_max_length(static_cast<std::size_t>(std::max<int64_t>(_options.maxUploadBytes, 0)));
    _server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        tRequestStart = std::chrono::steady_clock::now();
        const auto refuse = [&](int status, const std::string& why) {
            res.status = status;
            res.set_content(why + "\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        };
        if (!IsOwnHost(req.get_header_value("Host")))
            return refuse(421, "this server answers only to localhost, 127.0.0.1 and [::1]");
        if (req.method == "POST" || req.method == "PUT") {
            // The library reads a chunked body without a cap: only a declared length is read.
            if (!req.has_header("Content-Length"))
                return refuse(411, "a request body needs a Content-Length");
            const std::string declared = req.get_header_value("Content-Length");
            if (declared.empty() || declared.size() > 18 ||
                !std::all_of(declared.begin(), declared.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return refuse(400, "a bad Content-Length");
            if (std::stoll(declared) > _options.maxUploadBytes)
                return refuse(
                    413, "the body is larger than " + std::to_string(_options.maxUploadBytes) + " bytes");
        }
        if ((req.method == "GET" || req.method == "HEAD") && !_contentRoot.empty() && LeavesContent(req.path))
            return refuse(404, "not found");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    _server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (!_options.verbose)
            return;
        const std::string length = res.get_header_value("Content-Length");
        const std::string bytes = length.empty() ? std::to_string(res.body.size()) : length;
        std::string took = "-";
        if (tRequestStart) {
            took = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - *tRequestStart)
                                      .count()) +
                   " ms";
            tRequestStart.reset();
        }
        std::string path = req.path;  // decoded: one line each, whatever it holds
        std::replace_if(
            path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
        Note(req.method + " " + path + " " + std::to_string(res.status) + " " + bytes + " bytes " + took);
    });
    _server->Post(kGatewayPath, [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(AnswerGateway(req.body), "application/json");
    });
    // Whatever a handler throws still gets an answer with a body.
    _server->set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, const std::exception_ptr& e) {
            std::string why = "unknown error";
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                why = ex.what();
            } catch (...) {
            }
            Note("handler failed: " + why);
            res.status = 500;
            res.set_content(Answer(500), "application/json");
        });
    _server->Get("/time", [](const httplib::Request&, httplib::Response& res) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        res.set_content(std::to_string(now.count()), "text/plain");
    });
    _server->Post("/upload.php", [this](const httplib::Request& req, httplib::Response& res) {
        if (_options.uploadDir.empty()) {
            res.status = 503;
            return;
        }
        const int number = ++_uploadCount;
        if (number > _options.maxUploads) {
            Note("upload refused: " + std::to_string(_options.maxUploads) + " uploads stored already");
            res.status = 507;
            res.set_content(Answer(507), "application/json");
            return;
        }
        const bool zip = req.body.rfind("PK\x03\x04", 0) == 0;
        const auto name = "upload-" + std::to_string(number) + (zip ? ".zip" : ".log");
        std::error_code ec;
        std::filesystem::create_directories(_options.uploadDir, ec);
        std::ofstream out(_options.uploadDir / name, std::ios::binary);
        out.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
        if (!out) {
            res.status = 500;
            return;
        }
        Note("stored upload " + name + " (" + std::to_string(req.body.size()) + " bytes)");
        res.set_content(Answer(0), "application/json");
    });
    if (!_contentRoot.empty() && !_server->set_mount_point("/", _contentRoot.string()))
        throw std::runtime_error("content folder not found: " + _options.contentDir.string());
    // Every file answer carries a strong ETag (the MD5 of its bytes), and a range request
    // whose If-Range names another ETag gets the whole file, as a content server answers:
    // a client resumes a partial download only against the bytes it started with.
    const int rate = _options.contentRate;
    _server->set_file_request_handler([rate](const httplib::Request& req, httplib::Response& res) {
        std::string etag = "\"";  // built piece by piece: GCC 12's -Wrestrict misfires on "x" + s
        etag += zelk::core::CodecUtils::Md5String(res.body);
        etag += '"';
        res.set_header("ETag", etag);
        if (!req.ranges.empty() && req.has_header("If-Range") && req.get_header_value("If-Range") != etag) {
            // The server cuts the answer by the request's ranges after this handler (and has
            // set 206 for them already); the request is its own non-const object, handed to
            // handlers as const.
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = 200;
        }
        if (rate <= 0)
            return;
        // The file is read already; it goes out in small pieces with a pause after each
        // (the range of a resumed request is cut by the server from the offset it gives).
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        std::string type = res.get_header_value("Content-Type");
        res.set_content_provider(
            body->size(), type.empty() ? "application/octet-stream" : type,
            [body, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t piece = std::min<std::size_t>(
                    length, std::max<std::size_t>(1024, static_cast<std::size_t>(rate) / 20));
                if (!sink.write(body->data() + offset, piece))
                    return false;
                std::this_thread::sleep_for(
                    std::chrono::microseconds(static_cast<int64_t>(piece) * 1000000 / rate));
                return true;
            });
    });
}

std::string DevServer::AnswerGateway(const std::string& body) {
    ++_gatewayCount;
    nlohmann::ordered_json parameters;
    // Depth is checked on the bytes: parsing, copying, dumping and freeing a document all
    // recurse over it, and 100,000 levels overflow a server thread's stack.
    if (NestsDeeperThan(body, kMaxGatewayDepth)) {
        Note("gateway: body nested too deep");
        return Answer(kUnreadableBody);
    }
    try {
        const auto request = nlohmann::ordered_json::parse(body);
        const auto param = request.at("param").get<std::string>();
        try {
            const std::string opened = GatewayCipher::Open(param, _options.secretKey);
            if (NestsDeeperThan(opened, kMaxGatewayDepth))
                throw std::runtime_error("nested too deep");
            parameters = nlohmann::ordered_json::parse(opened);
        } catch (const std::exception&) {
            Note("gateway: param does not open");
            return Answer(kParamDoesNotOpen);
        }
    } catch (const std::exception&) {
        Note("gateway: unreadable body");
        return Answer(kUnreadableBody);
    }
    {
        std::lock_guard lock(_mutex);
        _requests.push_back(parameters);
    }
    const auto sign = parameters.is_object() ? parameters.find("sign") : parameters.end();
    if (!parameters.is_object() || sign == parameters.end() || !sign->is_string() ||
        sign->get<std::string>() != ExpectedSign(parameters, _options.signKey)) {
        Note("gateway: wrong signature");
        return Answer(kWrongSign);
    }
    if (const int code = _code; code != 0)
        return Answer(code);
    try {
        switch (_fault.load()) {
            case GatewayFault::Garbage:
                return "<html>not the gateway</html>";
            case GatewayFault::NoData:
                return Answer(0);
            case GatewayFault::WrongKey:
                return nlohmann::ordered_json{{"code", 0}, {"data", GatewayCipher::Seal("{}", "not-the-key")}}
                    .dump();
            case GatewayFault::None:
                break;
        }
        const auto config = nlohmann::ordered_json::parse(ReadFile(_options.configFile));
        Note("gateway: configuration sent");
        return nlohmann::ordered_json{{"code", 0},
                                      {"data", GatewayCipher::Seal(config.dump(), _options.secretKey)}}
            .dump();
    } catch (const std::exception& e) {
        Note(std::string("gateway: ") + e.what());
        return Answer(500);
    }
}

}  // namespace devserver
