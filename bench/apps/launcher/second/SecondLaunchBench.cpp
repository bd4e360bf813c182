// The second launch, with nothing to download, start to entry: the wall time from starting
// zelk-launcher (headless, on the data folder a first launch filled) until the hot-update
// game reports that it has control. BM_SecondLaunchWith1000CachedBundles has a cache of
// 512 MiB in 1,000 content bundles beside the demo's code and entry; its baseline is the
// same second launch of the demo's content alone (BM_DemoSecondLaunch), sampled alternately
// beside it in the same run. The launch hashes only its own bundles (the code and the
// entry) and counts the others present by their size, so the ratio stays near 1: target
// at most 1.2. Counters of the first: launch_ms, demo_ms, ratio, target, cache_MiB.
//
// Both contents are the demo's (target demo_content), packed by zelk-pack with a key pair
// made for the run and served by zelk-devserver on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <openssl/rand.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/ChildProcess.h"
#include "testkit/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using zelk::core::test::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr int kContentBundles = 1000;
constexpr std::size_t kBundleBytes = (std::size_t{512} << 20) / kContentBundles;  // 512 MiB in all
constexpr const char* kEntered = "Hotfix: the game has control";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_apps_launcher_second: %s\n", what.c_str());
    std::exit(1);
}

std::string ReadText(const fs::path& file) {
    return zelk::core::test::ScratchDir::ReadText(file.string());
}
void WriteText(const fs::path& file, const std::string& text) {
    zelk::core::test::ScratchDir::WriteAll(file.string(), text);
}
void MustRun(const std::vector<std::string>& command, double seconds) {
    ChildProcess p(command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
    if (p.Wait(seconds) != 0)
        Fail(command.front() + " " + command[1] + " failed: " + p.Stderr());
}

// One content, packed, served, and installed into a data folder by a first launch.
class Site {
public:
    explicit Site(int contentBundles) {
        const fs::path demo = ZELK_DEMO_CONTENT_DIR;
        MustRun({ZELK_PACK_BIN, "keygen", "--out", (Root() / "keys").string()}, 60);
        fs::copy(fs::path(ZELK_LAUNCHER_BIN).parent_path() / "data", Builtin(), fs::copy_options::recursive);
        auto settings = nlohmann::json::parse(ReadText(Builtin() / "BuildSettings.json"));
        std::string key = ReadText(Root() / "keys" / "content-signing.pub");
        while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
            key.pop_back();
        settings["ContentPublicKeys"] = key;
        WriteText(Builtin() / "BuildSettings.json", settings.dump(2));

        const fs::path content = Root() / "content";
        fs::copy(demo / "Resources", content, fs::copy_options::recursive);
        std::string bytes(kBundleBytes, '\0');
        for (int i = 0; i < contentBundles; ++i) {  // one first-level folder is one bundle
            RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            fs::create_directories(content / ("Level" + std::to_string(i)));
            WriteText(content / ("Level" + std::to_string(i)) / "map.bytes", bytes);
        }
        std::vector<std::string> pack{ZELK_PACK_BIN,
                                      "pack",
                                      "--content",
                                      content.string(),
                                      "--out",
                                      Package().string(),
                                      "--version",
                                      "1",
                                      "--key",
                                      (Root() / "keys" / "content-signing.key").string(),
                                      "--build-settings",
                                      (Builtin() / "BuildSettings.json").string(),
                                      "--encrypt",
                                      "--code-list",
                                      (demo / "code-list.txt").string()};
        for (const char* kind : {"modules", "metadata"}) {
            for (const auto& entry : fs::directory_iterator(demo / kind)) {
                pack.push_back(std::string(kind) == "modules" ? "--code" : "--metadata");
                pack.push_back(entry.path().filename().string() + "=" + entry.path().string());
            }
        }
        MustRun(pack, 1200);
        fs::remove_all(content);

        WriteText(Root() / "remote.json", "{}");
        server = std::make_unique<ChildProcess>(
            ZELK_DEVSERVER_BIN,
            std::vector<std::string>{"--port", "0", "--config", (Root() / "remote.json").string(),
                                     "--build-settings", (Builtin() / "BuildSettings.json").string(),
                                     "--content", Package().string()});
        if (!server->WaitForOutput("listening on", 30))
            Fail("zelk-devserver did not start: " + server->Stderr());
        std::smatch m;
        const std::string out = server->Stdout();
        if (!std::regex_search(out, m, std::regex("(http://127\\.0\\.0\\.1:(\\d+))")))
            Fail("zelk-devserver names no address");
        const std::string url = m[1].str(), host = "127.0.0.1:" + m[2].str();
        settings["GatewayHost"] = host;
        settings["GatewayHostInternational"] = host;
        settings["LogUploadHost"] = host;  // the game's log upload stays on the dev server
        settings["GatewayScheme"] = "http";
        WriteText(Builtin() / "BuildSettings.json", settings.dump(2));
        WriteText(Root() / "remote.json",
                  nlohmann::json{
                      {"server_list", url + "?career=" + url}, {"hot_fix", url}, {"hot_fix_pop_limit", 5000}}
                      .dump());

        // The first launch downloads everything and plays the demo to its end.
        ChildProcess first(ZELK_LAUNCHER_BIN, LauncherArgs());
        if (first.Wait(1200) != 0 || first.Stdout().find(kEntered) == std::string::npos)
            Fail("the first launch did not reach the game: " + first.Stderr());
        for (const auto& entry : fs::directory_iterator(Data() / "Packages" / "DefaultPackage" / "files"))
            cacheBytes += static_cast<int64_t>(fs::file_size(entry.path()));
    }
    ~Site() {
        if (server) {
            server->Signal(SIGTERM);
            (void)server->Wait(20);
        }
    }

    // A second launch: seconds until the game has control (it is then ended); negative when
    // it did not get there or downloaded something.
    double SecondLaunch() const {
        const auto start = Clock::now();
        ChildProcess launch(ZELK_LAUNCHER_BIN, LauncherArgs());
        const bool entered = launch.WaitForOutput(kEntered, 120);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        launch.Signal(SIGTERM);  // the demo game would run on for seconds
        (void)launch.Wait(30);
        const std::string out = launch.Stdout();
        if (!entered ||
            out.find("Updater(DefaultPackage) Need download: 0, file count: 0") == std::string::npos)
            return -1;
        return seconds;
    }

    int64_t cacheBytes = 0;

private:
    fs::path Root() const { return scratch.Path(); }
    fs::path Builtin() const { return Root() / "builtin"; }
    fs::path Package() const { return Root() / "package"; }
    fs::path Data() const { return Root() / "data"; }
    std::vector<std::string> LauncherArgs() const {
        return {"--headless", "--data-path", Data().string(), "--builtin-path", Builtin().string()};
    }

    zelk::core::test::ScratchDir scratch;
    std::unique_ptr<ChildProcess> server;
};

Site& Demo() {
    static Site site(0);
    return site;
}
Site& Large() {
    static Site site(kContentBundles);
    return site;
}

void BM_SecondLaunchWith1000CachedBundles(benchmark::State& state) {
    Site& large = Large();
    Site& demo = Demo();
    double launch = 0, baseline = 0;
    int samples = 0;
    for (auto _ : state) {
        const double a = large.SecondLaunch();
        const double b = demo.SecondLaunch();
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "the launch with the large cache did not enter without downloading"
                                      : "the demo's launch did not enter without downloading");
            return;
        }
        launch += a;
        baseline += b;
        ++samples;
        state.SetIterationTime(a);
    }
    state.counters["launch_ms"] = launch / samples * 1e3;
    state.counters["demo_ms"] = baseline / samples * 1e3;
    state.counters["ratio"] = launch / baseline;
    state.counters["target"] = 1.2;
    state.counters["cache_MiB"] = static_cast<double>(large.cacheBytes) / (1 << 20);
}

// The baseline on its own: the demo's second launch.
void BM_DemoSecondLaunch(benchmark::State& state) {
    Site& demo = Demo();
    for (auto _ : state) {
        const double b = demo.SecondLaunch();
        if (b < 0) {
            state.SkipWithError("the demo's launch did not enter without downloading");
            return;
        }
        state.SetIterationTime(b);
    }
}

BENCHMARK(BM_SecondLaunchWith1000CachedBundles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_DemoSecondLaunch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
