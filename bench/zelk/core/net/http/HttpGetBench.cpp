// 1,000 sequential HTTP GETs of a 1 KB body from a local server: the core client (one
// kept-alive connection through its worker thread, each request awaited before the
// next) against the curl command given the same URL 1,000 times (one process, one
// reused connection). Both hit the same in-process server in the same run; the ratio
// core / curl is printed at the end (below 1 means the core client is faster).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "async/Task.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/http/HttpClient.h"

namespace {

// Both benchmarks take their request count from here, so one iteration means the same 1,000 GETs
// on each side.
constexpr int Requests = 1000;

class Server {
public:
    Server() {
        // The limit of 1,000 * 1,000 requests per connection is far above the 5,000 that five
        // iterations send, so the server does not end a kept-alive connection halfway through a
        // measurement.
        _server.set_keep_alive_max_count(Requests * 1000);
        _server.set_keep_alive_timeout(5);
        _server.set_tcp_nodelay(true);
        _server.Get("/kb", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1024, 'k'), "application/octet-stream");
        });
        // Binding comes before the thread starts, so the port the system picked is already stored
        // when Url() is first called.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // The constructor returns only once the server reports that it runs; both benchmarks call
        // TheServer() before their timed loop, so start-up stays out of the figures.
        while (!_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // stop() makes listen_after_bind() return; without it the join below would wait forever.
        _server.stop();
        _thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/kb"; }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
};

Server& TheServer() {
    static Server server;
    return server;
}

// 1e9 means "not run yet": main prints the ratio only when both values have dropped below it, so a
// filter that selects one benchmark prints none.
double bestCoreSeconds = 1e9;
double bestCurlSeconds = 1e9;

void BM_CoreClientGet1KB_x1000(benchmark::State& state) {
    const std::string url = TheServer().Url();
    async::ManualDispatcher dispatcher;
    async::ScopedDispatcher current(dispatcher);
    // One client serves all iterations, so creating it is not timed.
    zelk::core::HttpClient client;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Requests; ++i) {
            auto task = client.GetAsync(url);
            auto result = async::RunUntilComplete(task, dispatcher);
            // A failed request must not pass for a fast one, so any status but 200 ends the run.
            if (result->StatusCode() != 200)
                throw std::runtime_error("core client: unexpected status");
            auto body = async::RunUntilComplete(result->ReadAsBytesAsync(), dispatcher);
            benchmark::DoNotOptimize(body);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With UseManualTime the library reports this value instead of its own clock.
        state.SetIterationTime(seconds);
        bestCoreSeconds = std::min(bestCoreSeconds, seconds);
    }
    state.SetItemsProcessed(state.iterations() * Requests);
}
BENCHMARK(BM_CoreClientGet1KB_x1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CurlCommandGet1KB_x1000(benchmark::State& state) {
    const auto config = std::filesystem::temp_directory_path() / "zelk-bench-curl.cfg";
    {
        std::ofstream out(config);
        // A single curl process reads all 1,000 url/output pairs, which lets it reuse its
        // connection.
        for (int i = 0; i < Requests; ++i)
            out << "url = \"" << TheServer().Url() << "\"\noutput = \"/dev/null\"\n";
    }
    // --fail turns an HTTP error status into a non-zero exit code, which the check in the loop
    // relies on.
    const std::string command = "curl --silent --show-error --fail --config '" + config.string() + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("curl command failed");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        bestCurlSeconds = std::min(bestCurlSeconds, seconds);
    }
    state.SetItemsProcessed(state.iterations() * Requests);
    std::filesystem::remove(config);
}
BENCHMARK(BM_CurlCommandGet1KB_x1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    zelk::core::Log::SetLogLevel(zelk::core::ELogLevel::Warning);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestCoreSeconds < 1e9 && bestCurlSeconds < 1e9) {
        std::printf(
            "1,000 GETs of 1 KB, best run: core client %.1f ms, curl command %.1f ms, ratio core/curl %.2f\n",
            bestCoreSeconds * 1e3, bestCurlSeconds * 1e3, bestCoreSeconds / bestCurlSeconds);
    }
    return 0;
}
