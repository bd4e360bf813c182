// Loading the demo's twelve hot-update modules from their signed bytes in memory (signature
// check, sealed memory file, open, type registration, run-on-load) beside a plain dlopen of
// the same twelve libraries from disk, measured in the same run; target: at most 1.5 times
// the plain open. A module name loads once per process, so every sample runs in a fresh
// child process (fork) that times its own work and reports it through a pipe; both sides
// are sampled the same way, alternately. Counters: ours_ms, dlopen_ms, ratio, target.
//
// Beside it, the deciphering step of the hot-update path: DES-CBC decryption of the twelve
// stored modules through DesEncryptor, beside `openssl speed` for the same cipher and
// direction (ours_MBps, openssl_MBps, ratio).
//
// The modules come from the demo_content target (build/<preset>/demo-content/modules).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <openssl/rand.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/coderuntime/CodeRuntime.h"
#include "support/ModuleLoading.h"
#include "support/OpensslSpeed.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/log/Log.h"

namespace {

const std::vector<std::string>& kModules = bench::kDemoModules;

std::string ModulePath(const std::string& name) {
    return std::string(ZELK_DEMO_CONTENT_DIR) + "/modules/" + name + ".dll";
}

struct Signed {
    std::vector<std::vector<uint8_t>> modules;
    std::vector<coderuntime::PublicKey> keys;
};

const Signed& SignedModules() {
    static const Signed result = [] {
        std::array<uint8_t, 32> key{};
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
            std::abort();
        Signed s;
        s.keys.push_back(coderuntime::PublicKeyOf(key));
        for (const auto& name : kModules) {
            std::ifstream in(ModulePath(name), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "missing %s (build the demo_content target)\n",
                             ModulePath(name).c_str());
                std::exit(1);
            }
            std::vector<uint8_t> plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            s.modules.push_back(coderuntime::MakeSignedModule(plain, {name, "Bench"}, key));
        }
        return s;
    }();
    return result;
}

// What the hot-update loader does: the batch load with each module's run-on-load methods.
void LoadFromBytes() {
    const Signed& s = SignedModules();
    std::vector<coderuntime::SignedModuleBytes> modules;
    for (size_t i = 0; i < s.modules.size(); ++i)
        modules.push_back({s.modules[i], {kModules[i], "Bench"}});
    coderuntime::CodeRuntime::LoadSignedModules(modules, s.keys, bench::RunOnLoad);
}

void PlainDlopen() {
    for (const auto& name : kModules) {
        if (::dlopen(ModulePath(name).c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
            ::_exit(2);
    }
}

void BM_LoadTwelveModulesFromBytes(benchmark::State& state) {
    // The modules' run-on-load log lines are not what is measured.
    zelk::core::Log::SetLogLevel(zelk::core::ELogLevel::Error);
    SignedModules();
    double ours = 0;
    double plain = 0;
    int samples = 0;
    for (auto _ : state) {
        const double a = bench::SecondsInChild(LoadFromBytes);
        const double b = bench::SecondsInChild(PlainDlopen);
        if (a < 0 || b < 0) {
            state.SkipWithError("a child failed to load the modules");
            return;
        }
        ours += a;
        plain += b;
        ++samples;
        state.SetIterationTime(a);
    }
    state.counters["ours_ms"] = ours / samples * 1e3;
    state.counters["dlopen_ms"] = plain / samples * 1e3;
    state.counters["ratio"] = ours / plain;
    state.counters["target"] = 1.5;
}

void BM_DecipherTwelveModules(benchmark::State& state) {
    const double baseline = bench::OpensslSpeed("-decrypt " + bench::kDesSpeedArgs);
    zelk::core::DesEncryptor des("k3y!Zelk", "iv-8byte");
    std::vector<std::vector<uint8_t>> stored;
    size_t bytes = 0;
    for (const auto& module : SignedModules().modules) {
        stored.push_back(des.Encrypt(module));
        bytes += stored.back().size();
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& cipher : stored)
            benchmark::DoNotOptimize(des.Decrypt(cipher));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ours = static_cast<double>(bytes) * state.iterations() / seconds;
    state.counters["ours_MBps"] = ours / 1e6;
    state.counters["openssl_MBps"] = baseline / 1e6;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
    state.counters["module_MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_LoadTwelveModulesFromBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_DecipherTwelveModules)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
