// AES-256-CBC (CodecUtils) and DES-CBC (DesEncryptor) over 64 MB through our API, each
// beside the figure of `openssl speed` for the same cipher and direction measured in the
// same run (16 KB blocks, one second). Counters: ours_MBps, openssl_MBps and their ratio.
// The openssl figures are also entries of their own (BM_OpensslSpeed*: manual time of
// 64 MB at the rate openssl reported), so the report compares two entries of one run.
// AES decryption is measured into a fresh vector and into the caller's reused buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "support/OpensslSpeed.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/utils/CodecUtils.h"

namespace {

using zelk::core::CodecUtils;
using zelk::core::DesEncryptor;

constexpr size_t kSize = size_t{64} << 20;
constexpr const char* kPassword = "bench-password";
const std::string& kDesArgs = bench::kDesSpeedArgs;

const std::vector<uint8_t>& Plain() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kSize);
        uint32_t x = 0x12345678;
        for (auto& b : d) {
            x = x * 1664525 + 1013904223;
            b = static_cast<uint8_t>(x >> 24);
        }
        return d;
    }();
    return data;
}

double Baseline(const std::string& args) {
    return bench::OpensslSpeed(args);
}

template <class Work>
void Measure(benchmark::State& state, double opensslBytesPerSecond, Work&& work) {
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto out = work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
    }
    const double ours = static_cast<double>(state.iterations()) * kSize / seconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
    state.counters["ours_MBps"] = ours / 1e6;
    state.counters["openssl_MBps"] = opensslBytesPerSecond / 1e6;
    state.counters["ratio"] = opensslBytesPerSecond > 0 ? ours / opensslBytesPerSecond : 0;
}

void BM_Aes256CbcEncrypt(benchmark::State& state) {
    const double baseline = Baseline("-evp aes-256-cbc");
    const auto& plain = Plain();
    Measure(state, baseline, [&] { return CodecUtils::AESEncrypt(plain, kPassword); });
}

void BM_Aes256CbcDecrypt(benchmark::State& state) {
    const double baseline = Baseline("-decrypt -evp aes-256-cbc");
    const auto box = CodecUtils::AESEncrypt(Plain(), kPassword);
    Measure(state, baseline, [&] { return CodecUtils::AESDecrypt(box, kPassword); });
}

void BM_Aes256CbcDecryptIntoBuffer(benchmark::State& state) {
    const double baseline = Baseline("-decrypt -evp aes-256-cbc");
    const auto box = CodecUtils::AESEncrypt(Plain(), kPassword);
    std::vector<uint8_t> plain(box.size() - 17);  // the caller's buffer, reused by every call
    Measure(state, baseline,
            [&] { return std::span(plain).first(CodecUtils::AESDecrypt(box, kPassword, plain)); });
}

void BM_DesCbcEncrypt(benchmark::State& state) {
    const double baseline = Baseline(kDesArgs);
    DesEncryptor des("k3y!Zelk", "iv-8byte");
    const auto& plain = Plain();
    Measure(state, baseline, [&] { return des.Encrypt(plain); });
}

void BM_DesCbcDecrypt(benchmark::State& state) {
    const double baseline = Baseline("-decrypt " + kDesArgs);
    DesEncryptor des("k3y!Zelk", "iv-8byte");
    const auto cipher = des.Encrypt(Plain());
    Measure(state, baseline, [&] { return des.Decrypt(cipher); });
}

// The time openssl would take for the same 64 MB at the rate it reported.
void OpensslEntry(benchmark::State& state, const std::string& args) {
    const double rate = Baseline(args);
    if (rate <= 0) {
        state.SkipWithError("openssl speed gave no figure");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(static_cast<double>(kSize) / rate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_OpensslSpeedAes256CbcEncrypt(benchmark::State& state) {
    OpensslEntry(state, "-evp aes-256-cbc");
}
void BM_OpensslSpeedAes256CbcDecrypt(benchmark::State& state) {
    OpensslEntry(state, "-decrypt -evp aes-256-cbc");
}
void BM_OpensslSpeedDesCbcEncrypt(benchmark::State& state) {
    OpensslEntry(state, kDesArgs);
}
void BM_OpensslSpeedDesCbcDecrypt(benchmark::State& state) {
    OpensslEntry(state, "-decrypt " + kDesArgs);
}

BENCHMARK(BM_Aes256CbcEncrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Aes256CbcDecrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DesCbcEncrypt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DesCbcDecrypt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpensslSpeedAes256CbcEncrypt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OpensslSpeedAes256CbcDecrypt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OpensslSpeedDesCbcEncrypt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OpensslSpeedDesCbcDecrypt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Aes256CbcDecryptIntoBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
