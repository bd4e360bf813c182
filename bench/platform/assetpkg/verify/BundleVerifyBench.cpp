// Opening a 64 MiB bundle for its first load in a process: the package hashes the whole
// file in the read that opens it (one streaming SHA-256 pass) before any asset is read
// from it. BM_FirstLoadOf64MiBBundle is that load of a small asset of the bundle through a
// fresh package (its verified-file record is per package), against `openssl dgst -sha256`
// of the same file (BM_OpensslDgstSha256), both from the page cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Packer.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "testkit/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;

constexpr std::size_t kBundleBytes = std::size_t{64} << 20;

// A package of one bundle: 64 MiB of incompressible data and a small asset, packed, signed
// and placed in a cache as a completed update leaves it.
struct Cache {
    zelk::core::test::ScratchDir scratch;  // removed with the cache at the end of the run
    fs::path root = scratch.Path();
    Ed25519::KeyPair key = Ed25519::Generate();
    fs::path bundle;
    std::string asset;

    Cache() {
        const fs::path content = root / "content" / "Big";
        fs::create_directories(content);
        std::mt19937_64 random(17);
        {
            std::ofstream big(content / "data.bytes", std::ios::binary);
            std::string block(1 << 20, '\0');
            for (std::size_t done = 0; done < kBundleBytes; done += block.size()) {
                for (std::size_t i = 0; i < block.size(); i += 8) {
                    const uint64_t word = random();
                    std::memcpy(block.data() + i, &word, 8);
                }
                big.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        std::ofstream(content / "small.txt", std::ios::binary) << "the asset loaded";
        PackOptions o;
        o.ContentRoot = root / "content";
        o.OutputRoot = root / "www";
        o.Version = "v1";
        o.PrivateKey = key.privateKey;
        const PackResult packed = PackPackage(o);
        const fs::path folder = root / "cache" / "DefaultPackage";
        fs::create_directories(folder / "files");
        fs::create_directories(folder / "manifests");
        fs::copy_file(o.OutputRoot / "DefaultPackage_v1.json", folder / "manifests" / "v1.json");
        fs::copy_file(o.OutputRoot / "DefaultPackage_v1.json.sig", folder / "manifests" / "v1.json.sig");
        for (const auto& b : packed.Manifest.Bundles) {
            bundle = folder / "files" / b.Sha256;
            fs::copy_file(o.OutputRoot / b.FileName, bundle);
        }
        std::ofstream(folder / "active", std::ios::binary) << "v1";
        for (const auto& a : packed.Manifest.Assets) {
            if (a.AssetPath.ends_with("/small"))
                asset = a.AssetPath;
        }
        if (packed.Manifest.Bundles.size() != 1 || asset.empty() || fs::file_size(bundle) < kBundleBytes)
            throw std::runtime_error("the benchmark package is not one 64 MiB bundle with the small asset");
    }
};

Cache& TheCache() {
    static Cache cache;  // built when first asked, shared by both benchmarks
    return cache;
}

void BM_FirstLoadOf64MiBBundle(benchmark::State& state) {
    auto& cache = TheCache();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ResourcePackage package("DefaultPackage");
        InitializeParameters p;
        p.CacheRoot = cache.root / "cache";
        p.PublicKeys = {cache.key.publicKey};
        if (!package.InitializeAsync(p).Get().Succeeded()) {
            state.SkipWithError("the package did not start");
            return;
        }
        auto handle = package.LoadAssetAsync(cache.asset).Get();  // bundle reads complete at once
        if (!handle->IsValid()) {
            state.SkipWithError(handle->LastError().c_str());
            return;
        }
        handle->Release();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBundleBytes));
}

void BM_OpensslDgstSha256(benchmark::State& state) {
    auto& cache = TheCache();
    const std::string command = "openssl dgst -sha256 " + cache.bundle.string() + " 2>/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot run openssl");
            return;
        }
        char line[512];
        std::string out;
        while (std::fgets(line, sizeof line, pipe) != nullptr)
            out += line;
        if (::pclose(pipe) != 0 || out.find("= ") == std::string::npos) {
            state.SkipWithError("openssl dgst failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBundleBytes));
}

BENCHMARK(BM_FirstLoadOf64MiBBundle)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslDgstSha256)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
