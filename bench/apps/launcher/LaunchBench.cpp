// A fresh launch with a 64 MiB content update, start to entry: the wall time from starting
// zelk-launcher (headless, fresh data folder) until the hot-update game reports that it has
// control, against zelk-devserver on 127.0.0.1. Its baseline, measured in the same run:
// `curl --parallel` fetching the same files of the same server to disk, plus the time to
// decipher (DES-CBC) and load (signature check, memory file, open, type registration,
// run-on-load) the twelve code modules in a fresh process. Target: the launch at most 1.3
// times the baseline. Everything else a launch does (remote configuration, manifest
// check, hashing every byte, the engine's frames) is what the 30 % must cover.
//
// The update: the demo's content (target demo_content) plus incompressible filler files,
// packed by zelk-pack with a key pair made for the run. Counters: launch_ms, curl_ms,
// load_ms, baseline_ms, ratio, target, update_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/coderuntime/CodeRuntime.h"
#include "platform/coderuntime/SignedModule.h"
#include "support/ModuleLoading.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/log/Log.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kUpdateBytes = int64_t{64} << 20;
constexpr int kFillerFiles = 4;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_apps_launcher: %s\n", what.c_str());
    std::exit(1);
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        Fail("cannot write " + file.string());
}

// A child process with its standard output on `out` (a file, or the write end of a pipe).
pid_t Spawn(const std::vector<std::string>& args, int out) {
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
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Fail("cannot start " + args[0]);
    return pid;
}

int Run(const std::vector<std::string>& args) {
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = Spawn(args, null);
    ::close(null);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The packed update served by a dev server, and the launcher's built-in files pointed at it.
class Setup {
public:
    Setup() {
        char pattern[] = "/tmp/zelk-launch-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            Fail("no temporary folder");
        root = pattern;
        const fs::path content = ZELK_DEMO_CONTENT_DIR;
        const fs::path bin = fs::path(ZELK_LAUNCHER_BIN).parent_path();
        if (Run({ZELK_PACK_BIN, "keygen", "--out", (root / "keys").string()}) != 0)
            Fail("zelk-pack keygen failed");
        fs::copy(bin / "data", Builtin(), fs::copy_options::recursive);
        auto settings = nlohmann::json::parse(ReadText(Builtin() / "BuildSettings.json"));
        std::string key = ReadText(root / "keys" / "content-signing.pub");
        while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
            key.pop_back();
        settings["ContentPublicKeys"] = key;
        WriteText(Builtin() / "BuildSettings.json", settings.dump(2));

        // The demo's resources and code, and filler up to the update's size.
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
                                      "--encrypt"};
        int64_t codeBytes = 0;
        for (const auto& entry : fs::directory_iterator(content / "modules")) {
            pack.push_back("--code");
            pack.push_back(entry.path().filename().string() + "=" + entry.path().string());
            codeBytes += static_cast<int64_t>(fs::file_size(entry.path()));
        }
        for (const auto& name : bench::kDemoModules)
            modules.push_back(content / "modules" / (name + ".dll"));
        for (const auto& entry : fs::directory_iterator(content / "metadata")) {
            pack.push_back("--metadata");
            pack.push_back(entry.path().filename().string() + "=" + entry.path().string());
        }
        fs::create_directories(root / "content" / "Filler");
        const int64_t filler = std::max<int64_t>(0, kUpdateBytes - codeBytes) / kFillerFiles;
        std::string bytes(static_cast<std::size_t>(filler), '\0');
        for (int i = 0; i < kFillerFiles; ++i) {
            RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            WriteText(root / "content" / "Filler" / ("part" + std::to_string(i) + ".bytes"), bytes);
        }
        if (Run(pack) != 0)
            Fail("zelk-pack pack failed");
        for (const auto& entry : fs::directory_iterator(Package())) {
            files.push_back(entry.path().filename().string());
            if (entry.path().extension() == ".bundle")
                updateBytes += static_cast<int64_t>(fs::file_size(entry.path()));
        }

        // The dev server on a free port; the built-in files and the configuration name it.
        WriteText(root / "remote.json", "{}");
        const fs::path serverOut = root / "devserver.out";
        const int out = ::open(serverOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        server = Spawn({ZELK_DEVSERVER_BIN, "--port", "0", "--config", (root / "remote.json").string(),
                        "--build-settings", (Builtin() / "BuildSettings.json").string(), "--content",
                        Package().string()},
                       out);
        ::close(out);
        std::smatch m;
        std::string text;  // what `m` points into
        for (int i = 0; i < 200; ++i) {
            text = ReadText(serverOut);
            if (std::regex_search(text, m, std::regex("listening on (http://127\\.0\\.0\\.1:(\\d+))")))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m.empty())
            Fail("zelk-devserver did not start");
        url = m[1].str();
        const std::string host = "127.0.0.1:" + m[2].str();
        settings["GatewayHost"] = host;
        settings["GatewayHostInternational"] = host;
        settings["LogUploadHost"] = host;  // the game's log upload stays on the dev server
        settings["GatewayScheme"] = "http";
        WriteText(Builtin() / "BuildSettings.json", settings.dump(2));
        WriteText(root / "remote.json",
                  nlohmann::json{
                      {"server_list", url + "?career=" + url}, {"hot_fix", url}, {"hot_fix_pop_limit", 500}}
                      .dump());
    }
    ~Setup() {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path Builtin() const { return root / "builtin"; }
    fs::path Package() const { return root / "package"; }

    fs::path root;
    std::string url;
    pid_t server = -1;
    std::vector<std::string> files;  // everything a fresh client fetches
    std::vector<fs::path> modules;
    int64_t updateBytes = 0;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Starts a launcher on a fresh data folder and returns the seconds until the game has control.
double LaunchToEntry(const Setup& s) {
    const fs::path data = s.root / "data";
    std::error_code ec;
    fs::remove_all(data, ec);
    int fds[2];
    if (::pipe(fds) != 0)
        Fail("no pipe");
    const auto start = Clock::now();
    const pid_t pid = Spawn({ZELK_LAUNCHER_BIN, "--headless", "--data-path", data.string(), "--builtin-path",
                             s.Builtin().string()},
                            fds[1]);
    ::close(fds[1]);
    std::string out;
    double seconds = -1;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.find("Hotfix: the game has control") != std::string::npos) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        if (out.size() > (1u << 20))
            out.erase(0, out.size() - 4096);  // only the marker matters
    }
    ::kill(pid, SIGTERM);  // the demo game would run on for seconds
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return seconds;
}

double CurlFetch(const Setup& s) {
    const fs::path dir = s.root / "curl";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::vector<std::string> args{"/usr/bin/curl", "--silent",       "--fail",
                                  "--parallel",    "--parallel-max", "64"};
    for (const auto& f : s.files) {
        args.push_back("-o");
        args.push_back((dir / f).string());
        args.push_back(s.url + "/" + f);
    }
    const auto start = Clock::now();
    if (Run(args) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The code modules as the package stores them: signed, then DES-enciphered.
struct StoredModules {
    std::vector<std::vector<uint8_t>> enciphered;
    std::vector<coderuntime::PublicKey> keys;
};

const StoredModules& Stored(const Setup& s) {
    static const StoredModules stored = [&] {
        std::array<uint8_t, 32> key{};
        RAND_bytes(key.data(), static_cast<int>(key.size()));
        StoredModules m;
        m.keys.push_back(coderuntime::PublicKeyOf(key));
        const auto settings = nlohmann::json::parse(ReadText(s.Builtin() / "BuildSettings.json"));
        zelk::core::DesEncryptor des(settings["DesKey"].get<std::string>(),
                                     settings["DesIv"].get<std::string>());
        for (const auto& path : s.modules) {
            const std::string plain = ReadText(path);
            const auto signedModule = coderuntime::MakeSignedModule(
                std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()),
                {path.filename().string(), "Bench"}, key);
            m.enciphered.push_back(des.Encrypt(signedModule));
        }
        return m;
    }();
    return stored;
}

// Deciphers and loads the modules (with their run-on-load methods) in a fresh child
// process, which times its own work; negative on failure.
double DecipherAndLoad(const Setup& s) {
    const StoredModules& stored = Stored(s);
    const auto settings = nlohmann::json::parse(ReadText(s.Builtin() / "BuildSettings.json"));
    const std::string desKey = settings["DesKey"], desIv = settings["DesIv"];
    return bench::SecondsInChild([&] {
        zelk::core::DesEncryptor des(desKey, desIv);
        std::vector<std::vector<uint8_t>> plain;
        for (const auto& bytes : stored.enciphered)
            plain.push_back(des.Decrypt(bytes));
        std::vector<coderuntime::SignedModuleBytes> modules;
        for (size_t i = 0; i < plain.size(); ++i)
            modules.push_back({plain[i], {s.modules[i].filename().string(), "Bench"}});
        coderuntime::CodeRuntime::LoadSignedModules(modules, stored.keys, bench::RunOnLoad);
    });
}

// The launch; its counters compare it with the baseline sampled alternately beside it.
void BM_FreshLaunchToEntry(benchmark::State& state) {
    zelk::core::Log::SetLogLevel(zelk::core::ELogLevel::Error);
    Setup& s = TheSetup();
    double launch = 0, curl = 0, load = 0;
    int samples = 0;
    for (auto _ : state) {
        const double a = LaunchToEntry(s);
        const double b = CurlFetch(s);
        const double c = DecipherAndLoad(s);
        if (a < 0 || b < 0 || c < 0) {
            state.SkipWithError(a < 0   ? "the launch did not reach the game"
                                : b < 0 ? "curl failed"
                                        : "the module load failed");
            return;
        }
        launch += a;
        curl += b;
        load += c;
        ++samples;
        state.SetIterationTime(a);
    }
    state.counters["launch_ms"] = launch / samples * 1e3;
    state.counters["curl_ms"] = curl / samples * 1e3;
    state.counters["load_ms"] = load / samples * 1e3;
    state.counters["baseline_ms"] = (curl + load) / samples * 1e3;
    state.counters["ratio"] = launch / (curl + load);
    state.counters["target"] = 1.3;
    state.counters["update_MiB"] = static_cast<double>(s.updateBytes) / (1 << 20);
}

// The baseline on its own: curl fetching the same files, then the code deciphered and loaded.
void BM_CurlFetchAndCodeLoad(benchmark::State& state) {
    zelk::core::Log::SetLogLevel(zelk::core::ELogLevel::Error);
    Setup& s = TheSetup();
    for (auto _ : state) {
        const double b = CurlFetch(s);
        const double c = DecipherAndLoad(s);
        if (b < 0 || c < 0) {
            state.SkipWithError(b < 0 ? "curl failed" : "the module load failed");
            return;
        }
        state.SetIterationTime(b + c);
    }
}

BENCHMARK(BM_FreshLaunchToEntry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlFetchAndCodeLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
