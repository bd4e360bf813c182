// A version step by delta update against the same step by whole bundles, from nginx on
// 127.0.0.1: the wall time of the whole update (version, manifest, chunk indexes, download,
// activation) and the bytes sent. Two steps: one code module rebuilt in a bundle of six,
// one texture redone in a 24 MiB bundle of textures. The whole-bundle runs start from the
// same cache without its kept chunk indexes, which is what a client without delta updates
// holds; they fetch the new indexes too (a few KB), counted in their bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "async/Dispatcher.h"
#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/Packer.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "testkit/Await.h"
#include "testkit/ContentBytes.h"
#include "testkit/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The server folder, its nginx, and a device cache per step holding the version before it.
struct World {
    fs::path root;
    Ed25519::KeyPair key = Ed25519::Generate();
    std::unique_ptr<zelk::test::NginxServer> nginx;
    std::map<std::string, fs::path> caches;    // by step, each at the version before it
    std::map<std::string, std::string> hosts;  // by step: its own server folder
    std::map<std::string, int64_t> indexBytes;
    async::ManualDispatcher main;

    World() {
        PackageLog::SetSink([](PackageLog::Level, const std::string&) {});
        root = fs::temp_directory_path() / ("zelk-delta-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        std::mt19937 rng(5);
        std::map<std::string, std::string> content;
        for (int i = 0; i < 24; ++i)
            content["Tex/t" + std::to_string(i) + ".png"] =
                zelk::test::ContentBytes(rng, 1 << 20, zelk::test::ContentKind::Random);
        for (const char* m : {"Hotfix", "Game", "Ui", "Net", "Ai", "Audio"})
            content["Code/" + std::string(m) + ".dll.bytes"] =
                zelk::test::ContentBytes(rng, 512 << 10, zelk::test::ContentKind::Code);
        nginx = std::make_unique<zelk::test::NginxServer>(root / "www");
        int version = 0;
        const auto publish = [&](const std::string& step) {
            ++version;
            const fs::path folder = root / ("content" + std::to_string(version));
            for (const auto& [name, bytes] : content)
                Write(folder / name, bytes);
            PackOptions o;
            o.ContentRoot = folder;
            o.OutputRoot = root / "www" / step;
            o.Version = "v" + std::to_string(version);
            o.PrivateKey = key.privateKey;
            return PackPackage(o).Manifest;
        };
        const auto step = [&](const std::string& name, auto change) {
            hosts[name] = nginx->Url("/" + name);
            const PackageManifest before = publish(name);
            caches[name] = root / ("cache-" + name);
            if (!Update(caches[name], hosts[name]).empty())
                return;
            change();
            const PackageManifest after = publish(name);
            for (const auto& b : after.Bundles) {
                if (!before.FindBundle(b.FileName))
                    indexBytes[name] += b.ChunkIndex->Size;
            }
        };
        step("module", [&] {
            for (int i = 0; i < 40; ++i)
                content["Code/Game.dll.bytes"][4000 + 101 * i] ^= 1;
        });
        step("texture", [&] {
            content["Tex/t9.png"] = zelk::test::ContentBytes(rng, 1 << 20, zelk::test::ContentKind::Random);
        });
    }
    ~World() {
        nginx.reset();
        fs::remove_all(root);
    }

    // Brings the cache at `cache` to the server's version; an error text, or empty.
    std::string Update(const fs::path& cache, const std::string& host, int64_t* bytes = nullptr,
                       int* requests = nullptr) {
        async::ScopedDispatcher current(main);
        auto package = std::make_shared<ResourcePackage>("DefaultPackage");
        InitializeParameters p;
        p.PlayMode = EPlayMode::HostPlayMode;
        p.DefaultHostServer = host;
        p.CacheRoot = cache;
        p.PublicKeys = {key.publicKey};
        if (auto r = zelk::test::Await(main, package->InitializeAsync(p)); !r.Succeeded())
            return r.Error;
        const auto version = zelk::test::Await(main, package->UpdatePackageVersionAsync(true, 30));
        if (!version.Succeeded())
            return version.Error;
        const auto m =
            zelk::test::Await(main, package->UpdatePackageManifestAsync(version.PackageVersion, 30));
        if (!m.Succeeded())
            return m.Error;
        auto downloader = package->CreateResourceDownloader(2147483647, 3, 30);
        if (!zelk::test::Await(main, downloader->BeginDownload()))
            return downloader->Error();
        if (bytes != nullptr)
            *bytes = downloader->TransferredBytes();
        if (requests != nullptr)
            *requests = downloader->RequestCount();
        return {};
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void RunStep(benchmark::State& state, const std::string& step, bool delta) {
    World& w = TheWorld();
    if (!w.nginx->Running()) {
        state.SkipWithError(w.nginx->Why().c_str());
        return;
    }
    int64_t bytes = 0;
    int requests = 0;
    const fs::path work = w.root / "work";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(work);
        fs::copy(w.caches[step], work, fs::copy_options::recursive);
        if (!delta) {  // a cache without kept indexes: the update takes whole bundles
            for (const auto& f : fs::directory_iterator(work / "DefaultPackage" / "files")) {
                if (f.path().extension() == ".chunks")
                    fs::remove(f.path());
            }
        }
        state.ResumeTiming();
        const std::string error = w.Update(work, w.hosts[step], &bytes, &requests);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes + w.indexBytes[step]);
    state.counters["requests"] = requests;
}

void BM_DeltaUpdateOneModule(benchmark::State& state) {
    RunStep(state, "module", true);
}
void BM_WholeBundleUpdateOneModule(benchmark::State& state) {
    RunStep(state, "module", false);
}
void BM_DeltaUpdateOneTexture(benchmark::State& state) {
    RunStep(state, "texture", true);
}
void BM_WholeBundleUpdateOneTexture(benchmark::State& state) {
    RunStep(state, "texture", false);
}
BENCHMARK(BM_DeltaUpdateOneModule)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_WholeBundleUpdateOneModule)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DeltaUpdateOneTexture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_WholeBundleUpdateOneTexture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
