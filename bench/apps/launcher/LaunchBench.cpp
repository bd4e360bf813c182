// A fresh launch with a 64 MiB content update, start to entry: the wall time from starting
// zelk-launcher (headless, fresh data folder) until the hot-update game reports that it has
// control, against zelk-devserver on 127.0.0.1. Its baseline, measured in the same run:
// `curl --parallel` fetching the same files of the same server to disk, plus the time to
// decipher (DES-CBC) and load (signature check, memory file, open, type registration,
// run-on-load) the twelve code modules in a fresh process. Target: the launch at most 1.3
// times the baseline. Everything else a launch does (remote configuration, manifest
// check, hashing every byte, the engine's frames) is what the 30 % must cover.
//
// The update: the demo's content (target demo_content) plus four incompressible filler
// files of 16 MiB, each a bundle, packed by zelk-pack with a key pair made for the run
// (LaunchHarness.h). Counters: launch_ms, curl_ms, load_ms, baseline_ms, ratio, target,
// update_MiB.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LaunchHarness.h"
#include "platform/coderuntime/CodeRuntime.h"
#include "platform/coderuntime/SignedModule.h"
#include "support/ModuleLoading.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/log/Log.h"

namespace {

using namespace bench_launch;

constexpr int64_t kUpdateBytes = int64_t{64} << 20;
constexpr int kFillerFiles = 4;

// The packed update (the demo and incompressible filler files, one bundle each) served by
// a dev server, and the demo's code modules in their load order.
class Setup {
public:
    Setup() : published(kFillerFiles, kUpdateBytes / kFillerFiles, ContentHost::DevServer) {
        for (const auto& name : bench::kDemoModules)
            modules.push_back(fs::path(ZELK_DEMO_CONTENT_DIR) / "modules" / (name + ".dll"));
        url = published.contentUrl;
        files = published.packageFiles;
        for (const auto& f : files) {
            if (fs::path(f).extension() == ".bundle")
                updateBytes += static_cast<int64_t>(fs::file_size(published.Package() / f));
        }
        root = published.root;
    }
    fs::path Builtin() const { return published.Builtin(); }

    PublishedContent published;
    fs::path root;
    std::string url;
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
    return SecondsUntilOutput({ZELK_LAUNCHER_BIN, "--headless", "--data-path", data.string(),
                               "--builtin-path", s.Builtin().string()},
                              kGameHasControl);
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
    return TimeRun(args);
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
