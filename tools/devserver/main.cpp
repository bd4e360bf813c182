// zelk-devserver: the local API gateway, content, log upload and server-time server of
// the demo and the tests. Listens on 127.0.0.1 only. See --help.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "tools/devserver/DevServer.h"
#include "zelk/core/base/BuildSettings.h"

namespace {

// Printed whole by --help on standard output, and after the problem line by `Usage` on standard
// error. It states values that `main` sets, such as port 18787 and the exit statuses, so a change
// to those has to be repeated here.
constexpr const char* kUsage = R"(usage: zelk-devserver --config FILE --build-settings FILE [options]

Serves on 127.0.0.1, over HTTP unless --cert and --key are given:
  POST /game_gateway/api/gateway.php   the remote configuration (enciphered FILE)
  GET  /<path>                         files of the --content folder, with an ETag (a
                                       Range is honoured unless If-Range names another)
  POST /upload.php                     log uploads, stored in the --uploads folder
  GET  /time                           the server time in Unix milliseconds

options:
  --config FILE          remote configuration: a JSON object, read anew for each request
  --build-settings FILE  the launcher's build settings, for the gateway keys
                         "RemoteConfigSecretKey" and "RemoteConfigSignKey"
  --port N               port to listen on (default 18787; 0 picks a free one)
  --content DIR          folder served as static content
  --uploads DIR          folder for uploaded logs
  --content-rate N       send each content file at about N bytes per second (a slow
                         content server, for tests and demonstrations)
  --cert FILE --key FILE serve HTTPS with this PEM certificate and key
  --code N               answer every gateway request with code N instead
  --fault KIND           answer code 0 but broken: garbage (not JSON), no-data,
                         wrong-key (data enciphered with another key)
  --verbose              a line on standard error for each request
  --help                 this text

The first line on standard output is "listening on <url>" once requests are accepted.
Ends on SIGINT or SIGTERM. Exit status: 0 after a signal, 1 when it cannot start
(unreadable settings, port in use, bad certificate), 2 for a wrong command line.
)";

// Prints the problem ahead of the full usage text and returns 2, so that `main` can end with
// `return Usage(...)`. Both texts are passed through "%s" and not as the format itself, so a
// percent sign in an argument is printed as it is.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "zelk-devserver: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Accepts the text only when `std::stoi` consumes it to the end: "80" gives 80, while "80x" stops
// at used = 2 of 3 characters and gives nullopt. Empty text, text without a number and values
// outside int make stoi throw, which ends in the same nullopt.
std::optional<int> ParseInt(std::string_view text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(std::string(text), &used);
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    devserver::DevServer::Options options;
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
        // From here on an argument needs a value after it, and this is checked before its name is
        // known. A last argument "--foo" is therefore reported as missing its value, and a last
        // argument "foo" as unknown.
        if (i + 1 >= argc)
            return Usage(std::string(arg.starts_with("--") ? "missing value for " : "unknown argument ") +
                         std::string(arg));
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
            const auto n = ParseInt(value);
            if (!n || *n <= 0)
                return Usage("bad number for --content-rate");
            options.contentRate = *n;
        } else if (arg == "--cert") {
            options.certFile = value;
        } else if (arg == "--key") {
            options.keyFile = value;
        } else if (arg == "--port" || arg == "--code") {
            // Port and code share the parsing, but only the port is held to 0..65535.
            // `code.emplace()` runs only for --code, so the optional stays empty unless that
            // option was given.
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
    if (options.configFile.empty())
        return Usage("--config is required");
    if (buildSettings.empty())
        return Usage("--build-settings is required");
    std::string settingsError;
    // The gateway keys come from the loaded settings, so `Load` has to succeed before the `Get`
    // calls below.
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
    // Blocked before the server exists, because a new thread inherits the mask of the thread that
    // creates it. `sigwait` also needs the signals blocked: left open, SIGINT or SIGTERM would end
    // the process by default, and `Stop` would not run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        devserver::DevServer server(options);
        if (code)
            server.SetGatewayCode(*code);
        server.SetGatewayFault(fault);
        server.Start();
        // When port 0 was asked for, the real port is known only after `Start`. The flush matters
        // when standard output is a pipe or a file, where the line would otherwise stay in the
        // buffer while `sigwait` blocks.
        std::printf("listening on %s\n", server.Url("").c_str());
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
