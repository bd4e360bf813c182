// What the launch benchmarks share: child processes started fresh and timed, and content
// published as a player's launcher meets it. The demo's code, metadata and resources plus
// generated files of incompressible bytes (each file in a folder of its own, so one bundle
// a file) are packed by zelk-pack with a key pair made for the run; zelk-devserver answers
// the launcher's remote configuration (and serves the package too), and the content host
// the configuration names is either a local nginx serving the package folder or that dev
// server. Everything lives in one temporary folder, removed with the object.
#pragma once

#include <fcntl.h>
#include <openssl/rand.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/NginxServer.h"

extern char** environ;

namespace bench_launch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// The launcher's lines the benchmarks wait for.
inline constexpr const char* kGameHasControl = "Hotfix: the game has control";
inline constexpr const char* kDownloadDone = "热更下载成功";
inline constexpr const char* kNeedDownload = "Need download:";  // the manifest is checked
inline constexpr const char* kDownloadBegins = "开始下载包：";  // the go-ahead was given

/// The launch's wait for the download's go-ahead: one poll of 100 ms that every launch
/// takes, even with nothing to download (not ours to shorten; subtracted where a row says).
inline constexpr double kGoAheadSeconds = 0.1;

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_apps_launcher: %s\n", what.c_str());
    std::exit(1);
}

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        Fail("cannot write " + file.string());
}

/// A child process with its standard output on `out` (a file, or the write end of a pipe),
/// standard input and error on /dev/null. `args[0]` is looked up in PATH.
inline pid_t Spawn(const std::vector<std::string>& args, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Fail("cannot start " + args[0]);
    return pid;
}

/// Runs `args` to its end; its exit status (128 + the signal when it was killed).
inline int Run(const std::vector<std::string>& args) {
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = Spawn(args, null);
    ::close(null);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Seconds `args` took from its start to a successful end; negative when it failed.
inline double TimeRun(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    if (Run(args) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Starts `args` and returns the seconds from its start until its standard output first
/// held each of `markers` (in their order; -1 for one it never printed, or not within 300
/// seconds), up to the last one; then ends it (SIGTERM) and waits for it.
inline std::vector<double> SecondsUntilEach(const std::vector<std::string>& args,
                                            const std::vector<std::string>& markers) {
    int fds[2];
    if (::pipe(fds) != 0)
        Fail("no pipe");
    const auto start = Clock::now();
    const pid_t pid = Spawn(args, fds[1]);
    ::close(fds[1]);
    std::vector<double> seconds(markers.size(), -1);
    std::size_t next = 0;  // the first marker not seen yet
    std::string out;
    char buffer[65536];
    const auto deadline = start + std::chrono::seconds(300);  // a launch that hangs fails the sample
    while (next < markers.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        while (next < markers.size() && out.find(markers[next]) != std::string::npos)
            seconds[next++] = now;
        if (out.size() > (1u << 20))
            out.erase(0, out.size() - 4096);  // only the markers matter
    }
    ::kill(pid, SIGTERM);  // the demo game would run on for seconds
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return seconds;
}

/// Starts `args` and returns the seconds until its standard output holds `marker`, then
/// ends it; negative when it ended without printing it.
inline double SecondsUntilOutput(const std::vector<std::string>& args, const std::string& marker) {
    return SecondsUntilEach(args, {marker}).back();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? -1 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// Where the content host of a published package runs.
enum class ContentHost { Nginx, DevServer };

/// The demo plus `files` generated files of `fileBytes` each, packed and served.
class PublishedContent {
public:
    PublishedContent(int files, int64_t fileBytes, ContentHost host) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zelk-launch-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("no temporary folder");
        root = pattern;
        const fs::path content = ZELK_DEMO_CONTENT_DIR;
        const fs::path bin = fs::path(ZELK_LAUNCHER_BIN).parent_path();
        if (Run({ZELK_PACK_BIN, "keygen", "--out", (root / "keys").string()}) != 0)
            Fail("zelk-pack keygen failed");
        fs::copy(bin / "data", Builtin(), fs::copy_options::recursive);
        settings = nlohmann::json::parse(ReadText(Builtin() / "BuildSettings.json"));
        std::string key = ReadText(root / "keys" / "content-signing.pub");
        while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
            key.pop_back();
        settings["ContentPublicKeys"] = key;
        WriteText(Builtin() / "BuildSettings.json", settings.dump(2));

        // The demo's resources and code in its load order, and the generated files.
        fs::copy(content / "Resources", root / "content", fs::copy_options::recursive);
        std::vector<std::string> pack{ZELK_PACK_BIN,
                                      "pack",
                                      "--content",
                                      (root / "content").string(),
                                      "--out",
                                      Package().string(),
                                      "--version",
                                      "1",
                                      "--key",
                                      (root / "keys" / "content-signing.key").string(),
                                      "--build-settings",
                                      (Builtin() / "BuildSettings.json").string(),
                                      "--encrypt",
                                      "--code-list",
                                      (content / "code-list.txt").string()};
        for (const auto& [folder, flag] :
             {std::pair{"modules", "--code"}, std::pair{"metadata", "--metadata"}}) {
            for (const auto& entry : fs::directory_iterator(content / folder)) {
                pack.push_back(flag);
                pack.push_back(entry.path().filename().string() + "=" + entry.path().string());
            }
        }
        std::string bytes(static_cast<std::size_t>(fileBytes), '\0');
        for (int i = 0; i < files; ++i) {
            RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            char folder[32];
            std::snprintf(folder, sizeof folder, "g%05d", i);
            fs::create_directories(root / "content" / folder);
            WriteText(root / "content" / folder / "part.bytes", bytes);
        }
        bytes = {};
        if (Run(pack) != 0)
            Fail("zelk-pack pack failed");
        fs::remove_all(root / "content");  // the package holds it now
        for (const auto& entry : fs::directory_iterator(Package())) {
            packageFiles.push_back(entry.path().filename().string());
            packageBytes += static_cast<int64_t>(entry.file_size());
        }

        // The dev server on a free port (also serving the package); nginx beside it.
        WriteText(root / "remote.json", "{}");
        const fs::path serverOut = root / "devserver.out";
        const int out = ::open(serverOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        _server = Spawn({ZELK_DEVSERVER_BIN, "--port", "0", "--config", (root / "remote.json").string(),
                         "--build-settings", (Builtin() / "BuildSettings.json").string(), "--content",
                         Package().string()},
                        out);
        ::close(out);
        std::smatch m;
        std::string text;  // what `m` points into
        for (int i = 0; i < 250; ++i) {
            text = ReadText(serverOut);
            if (std::regex_search(text, m, std::regex("listening on (http://127\\.0\\.0\\.1:(\\d+))")))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m.empty())
            Fail("zelk-devserver did not start");
        devServerUrl = m[1].str();
        const std::string gateway = "127.0.0.1:" + m[2].str();
        contentUrl = devServerUrl;
        if (host == ContentHost::Nginx) {
            _nginx = std::make_unique<zelk::test::NginxServer>(Package());
            if (!_nginx->Running())
                Fail(_nginx->Why());
            contentUrl = _nginx->Url();
        }
        settings["GatewayHost"] = gateway;
        settings["GatewayHostInternational"] = gateway;
        settings["LogUploadHost"] = gateway;  // the game's log upload stays on the dev server
        settings["GatewayScheme"] = "http";
        WriteText(Builtin() / "BuildSettings.json", settings.dump(2));
        WriteText(root / "remote.json",
                  nlohmann::json{{"server_list", devServerUrl + "?career=" + devServerUrl},
                                 {"hot_fix", contentUrl},
                                 {"hot_fix_pop_limit", 500}}
                      .dump());
    }
    ~PublishedContent() {
        _nginx.reset();
        ::kill(_server, SIGTERM);
        ::waitpid(_server, nullptr, 0);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    PublishedContent(const PublishedContent&) = delete;
    PublishedContent& operator=(const PublishedContent&) = delete;

    fs::path Builtin() const { return root / "builtin"; }
    fs::path Package() const { return root / "package"; }

    /// The launcher, headless, on the data folder `data` (created if missing).
    std::vector<std::string> Launcher(const fs::path& data) const {
        return {ZELK_LAUNCHER_BIN, "--headless",  "--network",   "local",          "--answer",
                "cancel",          "--data-path", data.string(), "--builtin-path", Builtin().string()};
    }

    /// `curl --parallel --parallel-max 16` fetching every file of the package from the
    /// content host into `out` (which must exist); its arguments file is written now.
    std::vector<std::string> CurlAll(const fs::path& out) const {
        const fs::path config = root / ("curl-" + out.filename().string() + ".cfg");
        std::ofstream cfg(config);
        for (const auto& f : packageFiles)
            cfg << "url = \"" << contentUrl << "/" << f << "\"\noutput = \"" << (out / f).string() << "\"\n";
        return {"curl", "--silent", "--fail", "--parallel", "--parallel-max", "16", "-K", config.string()};
    }

    fs::path root;
    nlohmann::json settings;                // the launcher's built-in build settings
    std::vector<std::string> packageFiles;  // what a fresh launcher fetches: version, manifest, bundles
    int64_t packageBytes = 0;
    std::string devServerUrl;
    std::string contentUrl;

private:
    pid_t _server = -1;
    std::unique_ptr<zelk::test::NginxServer> _nginx;
};

}  // namespace bench_launch
