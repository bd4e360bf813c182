// The download and the launch as a player meets them, each sample a fresh process:
// - Fresh-process download: zelk-launcher (headless, fresh data folder) from its start
//   until it reports the download done (its remote configuration, version request,
//   manifest check, every bundle fetched, hashed, written and flushed), against
//   `curl --parallel --parallel-max 16` fetching the same files (the version file, the
//   manifest and its signature, the bundles) from the same nginx on 127.0.0.1 into a
//   folder of the same disk. Sets: 10 x 64 MiB, 1 x 1 GiB (skipped when
//   ZELK_BENCH_SKIP_GIB=1), 1,000 x 64 KiB, 10,000 x 4 KiB; each file a bundle of its own
//   beside the demo's code (about 0.7 MB).
// - Second launch of the demo: the launcher on a data folder that holds the active
//   version, from its start until the game has control, less the launch's 100 ms wait for
//   the download's go-ahead; against a curl process fetching the version file from the
//   dev server the launcher asks for its configuration.
// - Second launch with 10,000 cached bundles (the 10,000 x 4 KiB set, installed) against
//   the demo's second launch, both less the go-ahead.
// Each pair runs one of each side (in turns first), ZELK_BENCH_PAIRS times (default 5,
// at least 5); the entries' times are the medians, so bench/targets.tsv compares them.
// The launcher's entries also count where its time goes: until the manifest is checked,
// until the download begins (after the go-ahead) and the download itself (medians).
// BM_MachineLimits prints what bounds the downloads: SHA-256 speed (`openssl speed -evp
// sha256`), a loopback TCP copy and a flushed write (`dd conv=fdatasync`) of the disk the
// data folders are on.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LaunchHarness.h"
#include "support/MachineLimits.h"
#include "support/OpensslSpeed.h"

namespace {

using namespace bench_launch;

struct DownloadSet {
    const char* name;
    int files;
    int64_t bytes;
};

constexpr std::array<DownloadSet, 4> kSets{{{"10x64MiB", 10, int64_t{64} << 20},
                                            {"1x1GiB", 1, int64_t{1} << 30},
                                            {"1000x64KiB", 1000, int64_t{64} << 10},
                                            {"10000x4KiB", 10000, int64_t{4} << 10}}};
constexpr int kCachedSet = 3;  // the set whose installed cache the cached launch reads

int Pairs() {
    const char* text = std::getenv("ZELK_BENCH_PAIRS");
    return std::max(5, text != nullptr ? std::atoi(text) : 5);
}

/// Medians of both sides of the paired runs, and what was measured.
struct Paired {
    double ours = -1;
    double baseline = -1;
    std::string error;
    std::map<std::string, double> counters;
};

/// Runs `a` and `b` in pairs (in turns first), each after `reset`; the medians.
template <class A, class B, class Reset>
Paired InPairs(A a, B b, Reset reset) {
    std::vector<double> as, bs;
    for (int i = 0; i < Pairs(); ++i) {
        double sa = 0, sb = 0;
        reset();
        if (i % 2 == 0) {
            sa = a();
            reset();
            sb = b();
        } else {
            sb = b();
            reset();
            sa = a();
        }
        if (sa < 0 || sb < 0)
            return {-1, -1, sa < 0 ? "our side failed" : "the baseline failed", {}};
        as.push_back(sa);
        bs.push_back(sb);
    }
    reset();
    return {Median(as), Median(bs), "", {}};
}

// One side's median as the entry's time, with the pair's counters.
void Report(benchmark::State& state, const Paired& p, bool baseline) {
    for (auto _ : state) {
        if (!p.error.empty()) {
            state.SkipWithError(p.error.c_str());
            return;
        }
        state.SetIterationTime(baseline ? p.baseline : p.ours);
    }
    for (const auto& [name, value] : p.counters)
        state.counters[name] = value;
    state.counters["pairs"] = Pairs();
}

std::unique_ptr<PublishedContent>& Cached() {
    static std::unique_ptr<PublishedContent> cached;
    return cached;
}

const Paired& Download(int set) {
    static std::map<int, Paired> measured;
    if (const auto it = measured.find(set); it != measured.end())
        return it->second;
    const DownloadSet& d = kSets[static_cast<std::size_t>(set)];
    auto content = std::make_unique<PublishedContent>(d.files, d.bytes, ContentHost::Nginx);
    const fs::path data = content->root / "data", out = content->root / "curl";
    const auto reset = [&] {
        std::error_code ec;
        fs::remove_all(data, ec);
        fs::remove_all(out, ec);
        fs::create_directories(out, ec);
    };
    // Where the launcher's time goes, medians: until the manifest is checked, until the
    // download begins (the go-ahead), and the download itself.
    std::vector<double> checked, begun, downloading;
    const auto ours = [&] {
        const auto at =
            SecondsUntilEach(content->Launcher(data), {kNeedDownload, kDownloadBegins, kDownloadDone});
        if (at[0] >= 0 && at[1] >= 0 && at[2] >= 0) {
            checked.push_back(at[0]);
            begun.push_back(at[1]);
            downloading.push_back(at[2] - at[1]);
        }
        return at[2];
    };
    const auto curl = [&] { return TimeRun(content->CurlAll(out)); };
    reset();  // one pair to warm the page cache, the server and the binaries
    ours();
    reset();
    curl();
    checked.clear();
    begun.clear();
    downloading.clear();
    Paired p = InPairs(ours, curl, reset);
    p.counters["to_manifest_checked_ms"] = Median(checked) * 1e3;
    p.counters["to_download_begins_ms"] = Median(begun) * 1e3;
    p.counters["download_phase_ms"] = Median(downloading) * 1e3;
    p.counters["package_MB"] = static_cast<double>(content->packageBytes) / 1e6;
    p.counters["files"] = static_cast<double>(content->packageFiles.size());
    if (p.ours > 0) {
        p.counters["launcher_MBps"] = static_cast<double>(content->packageBytes) / 1e6 / p.ours;
        p.counters["curl_MBps"] = static_cast<double>(content->packageBytes) / 1e6 / p.baseline;
        // For reading only: the ratio with the launch's go-ahead wait taken out.
        p.counters["ratio_less_go_ahead"] = (p.ours - kGoAheadSeconds) / p.baseline;
    }
    if (set == kCachedSet)
        Cached() = std::move(content);
    return measured[set] = p;
}

void BM_FreshDownload(benchmark::State& state, int set, bool curl) {
    if (set == 1 && std::getenv("ZELK_BENCH_SKIP_GIB") != nullptr &&
        std::string(std::getenv("ZELK_BENCH_SKIP_GIB")) == "1") {
        state.SkipWithError("skipped (ZELK_BENCH_SKIP_GIB=1)");
        return;
    }
    Report(state, Download(set), curl);
}

// Installs the content on `data` with one launch that reaches the game; false when it did not.
bool Install(const PublishedContent& content, const fs::path& data) {
    std::error_code ec;
    fs::remove_all(data, ec);
    return SecondsUntilOutput(content.Launcher(data), kGameHasControl) > 0;
}

double SecondLaunch(const PublishedContent& content, const fs::path& data) {
    const double seconds = SecondsUntilOutput(content.Launcher(data), kGameHasControl);
    return seconds < 0 ? -1 : seconds - kGoAheadSeconds;
}

PublishedContent& Demo() {
    static PublishedContent demo(0, 0, ContentHost::Nginx);
    return demo;
}

enum class LaunchRow { DemoVsCurlVersion, CachedVsDemo };

const Paired& Launch(LaunchRow row) {
    static std::map<LaunchRow, Paired> measured;
    if (const auto it = measured.find(row); it != measured.end())
        return it->second;
    PublishedContent& demo = Demo();
    const fs::path demoData = demo.root / "data";
    Paired p;
    if (!Install(demo, demoData))
        p.error = "the demo's first launch did not reach the game";
    const auto none = [] {};
    const auto demoLaunch = [&] { return SecondLaunch(demo, demoData); };
    if (p.error.empty() && row == LaunchRow::DemoVsCurlVersion) {
        const fs::path versionOut = demo.root / "version-out";
        const std::vector<std::string> curl{
            "curl", "--silent",          "--fail",
            "-o",   versionOut.string(), demo.devServerUrl + "/DefaultPackage.version"};
        demoLaunch();  // warm
        p = InPairs(
            demoLaunch, [&] { return TimeRun(curl); }, none);
    } else if (p.error.empty()) {
        if (!Cached())
            Download(kCachedSet);  // publishes the set and keeps it
        if (!Cached()) {
            p.error = "the 10,000 bundle set could not be published";
        } else {
            const fs::path cachedData = Cached()->root / "cached-data";
            if (!Install(*Cached(), cachedData)) {
                p.error = "the 10,000 bundle set's first launch did not reach the game";
            } else {
                const auto cachedLaunch = [&] { return SecondLaunch(*Cached(), cachedData); };
                cachedLaunch();  // warm
                p = InPairs(cachedLaunch, demoLaunch, none);
            }
        }
    }
    p.counters["go_ahead_ms_subtracted"] = kGoAheadSeconds * 1e3;
    return measured[row] = p;
}

void BM_SecondLaunch(benchmark::State& state, LaunchRow row, bool baseline) {
    Report(state, Launch(row), baseline);
    if (row == LaunchRow::CachedVsDemo && !baseline)
        Cached().reset();  // the last row that needs it
}

void BM_MachineLimits(benchmark::State& state) {
    double sha = 0, loopback = 0, disk = 0;
    for (auto _ : state) {
        sha = bench::OpensslSpeed("-evp sha256");
        loopback = bench::LoopbackCopyBytesPerSecond();
        disk = bench::FlushedWriteBytesPerSecond(Demo().root);
    }
    state.counters["sha256_Bps"] = sha;
    state.counters["loopback_copy_Bps"] = loopback;
    state.counters["dd_fdatasync_Bps"] = disk;
}

#define ZELK_FRESH_DOWNLOAD(set, label)                               \
    BENCHMARK_CAPTURE(BM_FreshDownload, label##_launcher, set, false) \
        ->Iterations(1)                                               \
        ->UseManualTime()                                             \
        ->Unit(benchmark::kMillisecond);                              \
    BENCHMARK_CAPTURE(BM_FreshDownload, label##_curl, set, true)      \
        ->Iterations(1)                                               \
        ->UseManualTime()                                             \
        ->Unit(benchmark::kMillisecond)

ZELK_FRESH_DOWNLOAD(0, 10x64MiB);
ZELK_FRESH_DOWNLOAD(1, 1x1GiB);
ZELK_FRESH_DOWNLOAD(2, 1000x64KiB);
ZELK_FRESH_DOWNLOAD(3, 10000x4KiB);
BENCHMARK_CAPTURE(BM_SecondLaunch, demo_launcher, LaunchRow::DemoVsCurlVersion, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SecondLaunch, demo_curl_version, LaunchRow::DemoVsCurlVersion, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SecondLaunch, cached10000_launcher, LaunchRow::CachedVsDemo, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SecondLaunch, cached10000_demo, LaunchRow::CachedVsDemo, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineLimits)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
