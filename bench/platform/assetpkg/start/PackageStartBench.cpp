// A start of a package whose active version lists 10,000 bundles and 10,000 assets, with
// nothing to download: the saved manifest read from the cache, its signature verified,
// and the version taken from its index (BM_StartFromIndex), against the same with the
// JSON parsed as every start did before the index (BM_StartParsingJson). Both read the
// same files and verify the same signature. BM_StartFromIndex also makes the start's look
// at the cache (one name per bundle, beside the signature check; the bundles are absent
// here), which BM_StartParsingJson leaves out; nothing is hashed in either.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/assetpkg/ResourcePackage.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;

constexpr int kBundles = 10000;

struct Cache {
    fs::path root;
    std::string json, signature;
    Ed25519::KeyPair key = Ed25519::Generate();

    Cache() {
        root = fs::temp_directory_path() / ("zelk-bench-start-" + std::to_string(::getpid()));
        PackageManifest m;
        m.PackageName = "DefaultPackage";
        m.PackageVersion = "v1";
        m.Sequence = 1;
        std::mt19937_64 random(7);
        for (int i = 0; i < kBundles; ++i) {
            std::string sha;
            for (int w = 0; w < 4; ++w) {
                char hex[17];
                std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
                sha += hex;
            }
            const std::string name = "Bundle_" + std::to_string(i) + "_" + sha.substr(0, 16) + ".bundle";
            m.Bundles.push_back({name, 65536 + i, sha, true, std::nullopt});
            m.Assets.push_back({"Assets/GameRes/Content/Item" + std::to_string(i), "Text", name});
        }
        json = m.ToJson();
        const auto sig = Ed25519::Sign(key.privateKey,
                                       std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
        signature.assign(reinterpret_cast<const char*>(sig.data()), sig.size());
        const fs::path folder = root / "DefaultPackage";
        fs::create_directories(folder / "manifests");
        fs::create_directories(folder / "files");
        std::ofstream(folder / "manifests" / "v1.json", std::ios::binary) << json;
        std::ofstream(folder / "manifests" / "v1.json.sig", std::ios::binary) << signature;
        std::ofstream(folder / "manifests" / "v1.index", std::ios::binary) << m.ToIndex();
        std::ofstream(folder / "active", std::ios::binary) << "v1";
    }
    ~Cache() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

void BM_StartFromIndex(benchmark::State& state) {
    auto& cache = TheCache();
    for (auto _ : state) {
        ResourcePackage package("DefaultPackage");
        InitializeParameters p;
        p.CacheRoot = cache.root;
        p.PublicKeys = {cache.key.publicKey};
        auto task = package.InitializeAsync(p);
        const auto result = task.Get();  // nothing to wait for: completes at once
        if (!result.Succeeded() || package.GetPackageVersion() != "v1")
            state.SkipWithError(("start failed: " + result.Error).c_str());
        benchmark::DoNotOptimize(package.ActiveManifest()->FindAsset("Assets/GameRes/Content/Item9"));
    }
}
BENCHMARK(BM_StartFromIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// What each start did before the index: read the saved JSON and signature, verify, parse.
void BM_StartParsingJson(benchmark::State& state) {
    auto& cache = TheCache();
    const fs::path manifests = cache.root / "DefaultPackage" / "manifests";
    const std::vector<PublicKey> keys{cache.key.publicKey};
    for (auto _ : state) {
        std::ifstream jin(manifests / "v1.json", std::ios::binary),
            sin(manifests / "v1.json.sig", std::ios::binary);
        const std::string json{std::istreambuf_iterator<char>(jin), {}};
        const std::string sig{std::istreambuf_iterator<char>(sin), {}};
        const bool ok =
            Ed25519::VerifyAny(keys, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()),
                               std::span(reinterpret_cast<const uint8_t*>(sig.data()), sig.size()));
        auto m = PackageManifest::Parse(json);
        if (!ok || m.PackageVersion != "v1")
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m.FindAsset("Assets/GameRes/Content/Item9"));
    }
}
BENCHMARK(BM_StartParsingJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a start from the index, one at a time: the signature check of the saved
// JSON (on its own thread in a start) and the reading of the index.
void BM_StartPart_VerifySignature(benchmark::State& state) {
    auto& cache = TheCache();
    const std::vector<PublicKey> keys{cache.key.publicKey};
    for (auto _ : state) {
        const bool ok = Ed25519::VerifyAny(
            keys, std::span(reinterpret_cast<const uint8_t*>(cache.json.data()), cache.json.size()),
            std::span(reinterpret_cast<const uint8_t*>(cache.signature.data()), cache.signature.size()));
        if (!ok)
            state.SkipWithError("not verified");
    }
}
BENCHMARK(BM_StartPart_VerifySignature)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartPart_ReadIndex(benchmark::State& state) {
    auto& cache = TheCache();
    const std::string index = PackageManifest::Parse(cache.json).ToIndex();
    for (auto _ : state) {
        auto m = PackageManifest::FromIndex(index, cache.json);
        if (!m)
            state.SkipWithError("index refused");
        benchmark::DoNotOptimize(m->FindAsset("Assets/GameRes/Content/Item9"));
    }
}
BENCHMARK(BM_StartPart_ReadIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
