// zelk-devserver: the local API gateway, content, log upload and server-time server of
// the demo and the tests. Listens on 127.0.0.1 only. See --help.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "tools/devserver/DevServer.h"
#include "zelk/core/base/BuildSettings.h"

namespace {

// Turns the command line into `DevServer::Options`, loads the two gateway keys from the build
// settings, then runs one server until SIGINT or SIGTERM. The main thread does no serving: after
// `Start` it sleeps in `sigwait` while the server's own threads answer requests. A malformed
// command line leaves through `Usage` with status 2, while bad settings or a failed start give
// status 1. Standard output carries only the help text or the "listening on" line, so a calling
// script can read the URL from it; diagnostics go to standard error.
constexpr const char* kUsage = R"(usage: zelk-devserver --config FILE --build-settings FILE [options]

Serves on 127.0.0.1, over HTTP unless --cert and --key are given, and answers only
requests whose Host header is localhost, 127.0.0.1 or [::1] (421 otherwise):
  POST /game_gateway/api/gateway.php   the remote configuration (enciphered FILE)
  GET  /<path>                         files of the --content folder, with an ETag (a
                                       Range is honoured unless If-Range names another);
                                       a link that leads out of the folder is 404
  POST /upload.php                     log uploads, stored in the --uploads folder
  GET  /time                           the server time in Unix milliseconds

options:
  --config FILE          remote configuration: a JSON object, read anew for each request
  --build-settings FILE  the launcher's build settings, for the gateway keys
                         "RemoteConfigSecretKey" and "RemoteConfigSignKey"
  --port N               port to listen on (default 18787; 0 picks a free one)
  --content DIR          folder served as static content
  --uploads DIR          folder for uploaded logs
  --max-upload-bytes N   refuse a larger upload (or any request body) with 413
                         (default 33554432, 32 MiB); a body without a Content-Length
                         is refused with 411
  --max-uploads N        store at most N uploads in this run, then answer 507
                         (default 1000)
  --content-rate N       send each content file at about N bytes per second (a slow
                         content server, for tests and demonstrations)
  --cert FILE --key FILE serve HTTPS with this PEM certificate and key
  --code N               answer every gateway request with code N instead
  --fault KIND           answer code 0 but broken: garbage (not JSON), no-data,
                         wrong-key (data enciphered with another key)
  --verbose              a line on standard error for each request: method, path,
                         status, bytes sent and time taken
  --help                 this text

The first line on standard output is "listening on <url>" once requests are accepted.
Ends on SIGINT or SIGTERM. Exit status: 0 after a signal, 1 when it cannot start
(unreadable settings, port in use, bad certificate), 2 for a wrong command line.
)";

// Returns the exit status, so that `main` can print the problem and leave in one `return
// Usage(...)`.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "zelk-devserver: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Empty or non-numeric text and values beyond 64 bits make `stoll` throw, which ends as nullopt
// like any other bad number.
std::optional<int64_t> ParseInt64(std::string_view text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(std::string(text), &used);
        // `stoll` stops quietly at the first character it cannot use: "12x" yields 12 with `used`
        // 2 of 3, and is refused here.
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Parses in 64 bits first so that the range can be checked before narrowing: 3000000000 is refused
// instead of wrapping to a negative int.
std::optional<int> ParseInt(std::string_view text) {
    const auto value = ParseInt64(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

int main(int argc, char** argv) {
    devserver::DevServer::Options options;
    // Replaces the `Options` default of 0, which would pick a free port; `--port 0` still asks for
    // that.
    options.port = 18787;
    std::string buildSettings;
    std::optional<int> code;
    devserver::GatewayFault fault = devserver::GatewayFault::None;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        // Every option but the two flags above takes a value, and this is checked before the name
        // is: a trailing `--foo` is reported as a missing value, not as an unknown option.
        if (i + 1 >= argc)
            return Usage(std::string(arg.starts_with("--") ? "missing value for " : "unknown argument ") +
                         std::string(arg));
        // Takes the next argument whatever it looks like, so `--config --verbose` names a file
        // "--verbose".
        const std::string value = argv[++i];
        if (arg == "--config") {
            options.configFile = value;
        } else if (arg == "--build-settings") {
            buildSettings = value;
        } else if (arg == "--content") {
            options.contentDir = value;
        } else if (arg == "--uploads") {
            options.uploadDir = value;
        } else if (arg == "--content-rate") {
            // Zero is refused although it means "unlimited" in `Options`; full speed is had by
            // leaving the option out.
            const auto n = ParseInt(value);
            if (!n || *n <= 0)
                return Usage("bad number for --content-rate");
            options.contentRate = *n;
        } else if (arg == "--max-upload-bytes") {
            const auto n = ParseInt64(value);
            if (!n || *n <= 0)
                return Usage("bad number for --max-upload-bytes");
            options.maxUploadBytes = *n;
        } else if (arg == "--max-uploads") {
            // Zero is allowed: the first upload is counted as 1, exceeds 0 and gets 507.
            const auto n = ParseInt(value);
            if (!n || *n < 0)
                return Usage("bad number for --max-uploads");
            options.maxUploads = *n;
        } else if (arg == "--cert") {
            options.certFile = value;
        } else if (arg == "--key") {
            options.keyFile = value;
        } else if (arg == "--port" || arg == "--code") {
            // The port must lie in 0 to 65535, while a code may be any int. `code.emplace()`
            // yields a reference to a fresh int, so both arms of the conditional below can be
            // assigned to.
            const auto n = ParseInt(value);
            if (!n || (arg == "--port" && (*n < 0 || *n > 65535)))
                return Usage("bad number for " + std::string(arg));
            (arg == "--port" ? options.port : code.emplace()) = *n;
        } else if (arg == "--fault") {
            if (value == "garbage") {
                fault = devserver::GatewayFault::Garbage;
            } else if (value == "no-data") {
                fault = devserver::GatewayFault::NoData;
            } else if (value == "wrong-key") {
                fault = devserver::GatewayFault::WrongKey;
            } else {
                return Usage("unknown fault " + value);
            }
        } else {
            return Usage("unknown option " + std::string(arg));
        }
    }
    // Only the option's presence is checked. The file is opened per gateway request, so an
    // unreadable one shows up as code 500 there, not as a failed start.
    if (options.configFile.empty())
        return Usage("--config is required");
    if (buildSettings.empty())
        return Usage("--build-settings is required");
    std::string settingsError;
    if (!zelk::core::BuildSettings::Load(buildSettings, settingsError)) {
        std::fprintf(stderr, "zelk-devserver: %s\n", settingsError.c_str());
        return 1;
    }
    options.secretKey = zelk::core::BuildSettings::Get("RemoteConfigSecretKey");
    options.signKey = zelk::core::BuildSettings::Get("RemoteConfigSignKey");
    if (options.secretKey.empty() || options.signKey.empty()) {
        std::fprintf(stderr, "zelk-devserver: %s: RemoteConfigSecretKey or RemoteConfigSignKey missing\n",
                     buildSettings.c_str());
        return 1;
    }

    // The signals are taken by sigwait below, never by a handler on a server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before `Start`: new threads inherit this mask, and a server thread with the
    // signals unblocked could take one and end the process. A signal that arrives during startup
    // stays pending until `sigwait`.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        devserver::DevServer server(options);
        if (code)
            server.SetGatewayCode(*code);
        // Code and fault are set before `Start` so that the first request already sees them. A
        // nonzero code wins: `--code 7 --fault garbage` answers {"code":7}.
        server.SetGatewayFault(fault);
        server.Start();
        // `Url` needs the bound port, which with `--port 0` is known only after `Start`.
        std::printf("listening on %s\n", server.Url("").c_str());
        // Output to a pipe is block-buffered, so without the flush a parent process waiting for
        // this line would not see it while `sigwait` blocks.
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelk-devserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
