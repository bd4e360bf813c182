// The downloader against `curl --parallel` fetching the same files from the same local
// nginx to disk, in the same run: 4 files of 64 MiB and 1,000 files of 64 KiB, each
// downloaded, hashed and verified by the downloader. Also the downloader's peak resident
// memory while fetching 256 MiB (in a child process of its own, beside an idle child), and
// the machine's limits measured now: SHA-256 speed (`openssl speed -evp sha256`) and a
// plain loopback TCP copy. Targets: at least 0.9 of curl on the large files, 0.8 on the
// small ones; peak memory under 64 MiB. These are in-process figures of the downloader
// alone (for profiling it); what a player meets, the fresh launcher process with its
// manifest and version requests against fresh curl processes, is bench_apps_launcher's.
//
// ZELK_BENCH_PROFILE=big|small runs only the downloader on one set (for a profiler);
// ZELK_BENCH_CONNECTIONS=N changes the downloader's connections per host (default 16).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "async/Dispatcher.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Downloader.h"
#include "support/MachineLimits.h"
#include "testkit/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One group of equal-sized test files. `name` is both the folder under the server's root and the
// first part of the URL path. `hashes` holds the SHA-256 of file i at index i, so it needs `count`
// entries in file order before Items reads it.
struct FileSet {
    std::string name;
    int count;
    int64_t size;
    std::vector<std::string> hashes;
};

// Writes the set's files and appends their hashes, so the set must arrive with `hashes` empty. The
// fixed seed gives the same bytes on every run, and the generator runs on from file to file, so
// the contents differ within a set. `size` must be a multiple of 8, because the block is built
// from 64-bit words: 64 KiB is 8,192 of them.
void MakeFiles(const fs::path& www, FileSet& set) {
    fs::create_directories(www / set.name);
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(static_cast<std::size_t>(set.size / 8));
    for (int i = 0; i < set.count; ++i) {
        for (auto& w : block)
            w = random();
        const fs::path file = www / set.name / std::to_string(i);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), set.size);
        // Hashed from the block in memory, not read back from disk, so the expected value does not
        // depend on what was stored or served.
        assetpkg::Sha256 h;
        h.Update(
            std::span(reinterpret_cast<const uint8_t*>(block.data()), static_cast<std::size_t>(set.size)));
        set.hashes.push_back(h.FinalHex());
    }
}

// Turns the set into download requests: file 3 of `big` is fetched from `big/3` and ends up under
// its hash in `out/files`.
std::vector<assetpkg::DownloadItem> Items(const FileSet& set, const fs::path& out) {
    std::vector<assetpkg::DownloadItem> items;
    for (int i = 0; i < set.count; ++i) {
        assetpkg::DownloadItem item;
        item.FileName = std::to_string(i);
        item.RemotePath = set.name + "/" + std::to_string(i);
        item.Size = set.size;
        item.Sha256 = set.hashes[static_cast<std::size_t>(i)];
        item.FinalPath = out / "files" / item.Sha256;
        item.TempPath = out / "files" / (item.Sha256 + ".part");  // as the package cache does
        items.push_back(std::move(item));
    }
    return items;
}

assetpkg::DownloaderOptions Options() {
    assetpkg::DownloaderOptions o;
    if (const char* cap = std::getenv("ZELK_BENCH_CONNECTIONS"))
        o.MaxConnectionsPerHost = std::atoi(cap);
    return o;
}

// Runs one whole download on the calling thread. The dispatcher installed here has no loop of its
// own, so this function must keep pumping it until the task completes. The item list is built in
// here too and so counts towards the measured time.
bool RunDownloader(const FileSet& set, const std::string& host, const fs::path& out) {
    async::ManualDispatcher main;
    async::ScopedDispatcher install(main);
    auto d = std::make_shared<assetpkg::Downloader>(Items(set, out), std::vector<std::string>{host, host},
                                                    Options());
    auto task = d->BeginDownload();
    while (!task.IsCompleted()) {
        // The wait is bounded at 50 ms, so completion is checked again even if no work reaches
        // this dispatcher.
        main.WaitForWork(std::chrono::milliseconds(50));
        main.RunPending();
    }
    // Runs whatever was queued after the loop's last pass, while the dispatcher and the downloader
    // still exist.
    main.RunPending();
    if (!task.Get())
        std::fprintf(stderr, "downloader failed: %s\n", d->Error().c_str());
    return task.Get();
}

// Fetches the set with a single curl process. The URLs go through a config file, which keeps a
// thousand of them off the command line; each `url` line is paired with the `output` line after
// it. The inner block closes the stream, so the file is fully written before curl reads it. With
// `--fail` an HTTP error status counts as a failure instead of being saved as a file.
bool RunCurl(const FileSet& set, const std::string& host, const fs::path& out) {
    fs::create_directories(out);
    const fs::path config = out / "curl.cfg";
    {
        std::ofstream cfg(config);
        for (int i = 0; i < set.count; ++i) {
            cfg << "url = \"" << host << "/" << set.name << "/" << i << "\"\n";
            cfg << "output = \"" << (out / std::to_string(i)).string() << "\"\n";
        }
    }
    const std::string command = "curl --parallel --no-progress-meter --fail -K " + config.string();
    return std::system(command.c_str()) == 0;
}

// Times one run into an empty folder. Both removals stay outside the clock: the first keeps an
// earlier run's files from being found and reused, the second frees the disk for the next run. A
// failed run gives -1, which callers test as a negative time.
template <class F>
double Seconds(const fs::path& out, F run) {
    fs::remove_all(out);
    const auto start = Clock::now();
    const bool ok = run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(out);
    return ok ? seconds : -1;
}

// The best of `rounds` runs of each, taken in turns (A B A B ...), so that a change in the
// machine's load during the run falls on both sides alike.
template <class A, class B>
std::pair<double, double> BestInTurns(int rounds, const fs::path& out, A a, B b) {
    double bestA = 1e9, bestB = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const double sa = Seconds(out, a), sb = Seconds(out, b);
        // One failure on either side discards both results, so a best time is never compared with
        // a missing one.
        if (sa < 0 || sb < 0)
            return {-1, -1};
        bestA = std::min(bestA, sa);
        bestB = std::min(bestB, sb);
    }
    return {bestA, bestB};
}

// `openssl speed -evp sha256`: the 16384-byte column, in MB/s.
double OpenSslSha256MBps() {
    FILE* p = ::popen("openssl speed -seconds 1 -evp sha256 2>/dev/null", "r");
    if (!p)
        return -1;
    char line[512];
    double last = -1;
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (s.rfind("sha256", 0) != 0 && s.rfind("SHA256", 0) != 0)
            continue;
        // Cuts out the last column. The search for the space starts at the last character that is
        // not a space, `k` or newline, so it lands just before the final number, and atof stops at
        // the `k`. The column is in thousands of bytes per second: `1800000.00k` becomes 1,800,000
        // * 1000 / 1e6 = 1800 MB/s.
        const auto k = s.rfind(' ', s.find_last_not_of(" k\n"));
        last = std::atof(s.substr(k + 1).c_str()) * 1000 / 1e6;
    }
    ::pclose(p);
    return last;
}

// Peak resident memory (MiB) of this program run again with `args`.
double ChildPeakMiB(const std::string& self, const std::vector<std::string>& args) {
    // A separate process is needed because peak memory never goes down: measured here, it would
    // include the 64 MiB blocks and everything else this process has done. A child that cannot
    // exec exits with 127 and so yields -1, like one that fails or is killed.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(self.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(self.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // Linux reports ru_maxrss in KiB, hence the division.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Only prints: the caller works out the ratio and the verdict, since their meaning differs from
// row to row.
void Row(const char* figure, double value, const char* unit, const char* baselineName, double baseline,
         double ratio, const char* target, bool ok) {
    std::printf("%-34s %10.1f %-5s | %-26s %10.1f | ratio %6.3f | target %-8s %s\n", figure, value, unit,
                baselineName, baseline, ratio, target, ok ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = fs::temp_directory_path() / ("zelk-bench-downloader-" + std::to_string(::getpid()));
    // Child modes for the memory figure: download 256 MiB, or stay idle.
    if (argc >= 2 && std::string(argv[1]) == "--rss-child" && argc == 4) {
        FileSet big{"big", 4, int64_t(64) << 20, {}};
        std::ifstream hashes(argv[3]);
        for (std::string h; std::getline(hashes, h);)
            big.hashes.push_back(h);
        const bool ok = RunDownloader(big, argv[2], fs::path(argv[3]).parent_path() / "rss-out");
        fs::remove_all(fs::path(argv[3]).parent_path() / "rss-out");
        return ok ? 0 : 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "--rss-idle") {
        async::ManualDispatcher main;
        return 0;
    }

    FileSet big{"big", 4, int64_t(64) << 20, {}};
    FileSet small{"small", 1000, int64_t(64) << 10, {}};
    const fs::path www = work / "www";
    MakeFiles(www, big);
    MakeFiles(www, small);
    {
        std::ofstream hashes(work / "big.hashes");
        for (const auto& h : big.hashes)
            hashes << h << "\n";
    }
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running()) {
        std::printf("downloader benchmark skipped: %s\n", nginx.Why().c_str());
        fs::remove_all(work);
        return 0;
    }
    const std::string host = nginx.Url();
    // Warm the page cache and the server.
    RunCurl(big, host, work / "warm");
    RunCurl(small, host, work / "warm");
    fs::remove_all(work / "warm");

    if (std::getenv("ZELK_BENCH_PROFILE") != nullptr) {  // one set only, for a profiler
        const bool smallOnly = std::string(std::getenv("ZELK_BENCH_PROFILE")) == "small";
        for (int i = 0; i < 5; ++i) {
            RunDownloader(smallOnly ? small : big, host, work / "out");
            fs::remove_all(work / "out");
        }
        fs::remove_all(work);
        return 0;
    }
    const int rounds = 5;
    const auto [dBig, cBig] = BestInTurns(
        rounds, work / "out", [&] { return RunDownloader(big, host, work / "out"); },
        [&] { return RunCurl(big, host, work / "out"); });
    const auto [dSmall, cSmall] = BestInTurns(
        rounds, work / "out", [&] { return RunDownloader(small, host, work / "out"); },
        [&] { return RunCurl(small, host, work / "out"); });
    const double bigMB = 4.0 * 64 * 1048576 / 1e6, smallMB = 1000.0 * 65536 / 1e6;

    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    const double peak = ChildPeakMiB(self, {"--rss-child", host, (work / "big.hashes").string()});
    const double idle = ChildPeakMiB(self, {"--rss-idle"});
    const double sha = OpenSslSha256MBps();
    const double loopback = bench::LoopbackCopyBytesPerSecond() / 1e6;

    std::printf(
        "\nDownloader against curl --parallel, same nginx on 127.0.0.1, best of %d taken in turns (higher is "
        "better)\n",
        rounds);
    if (dBig < 0 || cBig < 0 || dSmall < 0 || cSmall < 0)
        std::printf("a download failed: figures are not valid\n");
    Row("4 x 64 MiB, downloaded + verified", bigMB / dBig, "MB/s", "curl --parallel to disk", bigMB / cBig,
        cBig / dBig, ">= 0.9", cBig / dBig >= 0.9);
    Row("1000 x 64 KiB, downloaded + verified", smallMB / dSmall, "MB/s", "curl --parallel to disk",
        smallMB / cSmall, cSmall / dSmall, ">= 0.8", cSmall / dSmall >= 0.8);
    Row("peak resident memory, 256 MiB fetch", peak, "MiB", "idle child (same binary)", idle, peak / 64.0,
        "< 64 MiB", peak > 0 && peak < 64);
    std::printf(
        "machine limits now: SHA-256 (openssl speed -evp sha256, 16 KiB blocks) %.0f MB/s; "
        "loopback TCP copy %.0f MB/s\n",
        sha, loopback);
    std::printf("downloader large files run at %.2f of SHA-256 speed and %.2f of the loopback copy\n",
                bigMB / dBig / sha, bigMB / dBig / loopback);
    fs::remove_all(work);
    return 0;
}
