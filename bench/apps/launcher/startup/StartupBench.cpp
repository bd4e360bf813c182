// Process start as a player meets it: `zelk-launcher --headless --version` against
// `curl --version`, each a fresh process started and waited for, in paired runs (one of
// each, alternating, so both see the same machine). Counters: the medians launcher_ms and
// curl_ms, their ratio (target 1.5), and the shared libraries each process loads
// (launcher_libs, curl_libs, counted from the dynamic loader's report).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPairs = 31;

// Runs `args` with standard input and output on /dev/null and standard error into
// `stderrFile` (or /dev/null); its wall time in milliseconds, or -1 when it did not exit 0.
double Run(const std::vector<std::string>& args, const char* stderrFile = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// How many shared libraries `args` loads: the loader's "calling init" lines.
int Libraries(const std::vector<std::string>& args) {
    char file[] = "/tmp/zelk-startup-XXXXXX";
    const int fd = ::mkstemp(file);
    if (fd < 0)
        return -1;
    ::close(fd);
    ::setenv("LD_DEBUG", "libs", 1);
    const bool ran = Run(args, file) >= 0;
    ::unsetenv("LD_DEBUG");
    int count = 0;
    if (std::FILE* f = std::fopen(file, "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, f) != nullptr)
            count += std::string(line).find("calling init: ") != std::string::npos ? 1 : 0;
        std::fclose(f);
    }
    std::remove(file);
    return ran ? count : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_LauncherVersionVsCurlVersion(benchmark::State& state) {
    const std::vector<std::string> launcher{ZELK_LAUNCHER_BIN, "--headless", "--version"};
    const std::vector<std::string> curl{"curl", "--version"};
    if (Run(launcher) < 0 || Run(curl) < 0) {  // also warms the page cache
        state.SkipWithError("zelk-launcher --version or curl --version did not run");
        return;
    }
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        double total = 0;
        for (int i = 0; i < kPairs; ++i) {
            ours.push_back(Run(launcher));
            theirs.push_back(Run(curl));
            total += ours.back() + theirs.back();
        }
        state.SetIterationTime(total / 1000.0);
        state.counters["launcher_ms"] = Median(ours);
        state.counters["curl_ms"] = Median(theirs);
        state.counters["ratio"] = Median(ours) / Median(theirs);
    }
    state.counters["target"] = 1.5;
    state.counters["launcher_libs"] = Libraries(launcher);
    state.counters["curl_libs"] = Libraries(curl);
}

}  // namespace

BENCHMARK(BM_LauncherVersionVsCurlVersion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
