// zelk-soak-tcp: the TCP echo soak. Clients and an echo server on the framework's socket
// classes, on 127.0.0.1 only, for a bounded time, with connections cut at random; prints
// the figures and exits non-zero when anything came back corrupted, out of order or not
// at all on a connection that was not cut, or when the resident size grew too much.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "EchoLoad.h"
#include "LoopbackFaults.h"
#include "SoakOptions.h"
#include "zelk/core/log/Log.h"

namespace zelk::soak {
namespace {

using namespace std::chrono_literals;

constexpr const char* Usage = R"(Usage: zelk-soak-tcp [options]

Runs the TCP echo soak on 127.0.0.1: an echo server and CLIENTS clients on the
framework's TcpSocketServer and TcpSocketClient. Every client keeps 8 packets in
flight (random payloads of 0 to 4096 bytes, one in 32 of up to 65536), each carrying its sequence number on the
connection, the connection's number and a checksum, and checks that every echo comes
back intact and in order. At random moments a connection is cut in one of five ways:
the client closes it, the client resets it (SO_LINGER 0), the server closes the
session, the server resets it, or the server's socket is shut down underneath it; the
client reconnects and goes on. Packets in flight on a cut connection are counted as
"cut in flight"; nothing else may go missing. The resident size is sampled and printed
each minute.

At the end the load drains (no new packets, the last ones come back), every client
disconnects, and the figures are printed. The exit status is 1 when a packet was
corrupted, reordered or silently lost, a connection ended without a cut, a client made
no progress for 30 s, a connection reported a caught exception, a session was left
open, or the resident size grew by more than the bound from the first minute's sample
to the last; 2 for bad options.

Options:
  --minutes N              how long the load runs, may be fractional (default 10)
  --clients N              clients (default 200)
  --seed N                 seed of the payloads and of the cuts (default 1)
  --cuts-per-second N      average rate of cuts over all clients (default 20)
  --max-rss-growth-mib N   the bound on the resident size's growth (default 8)
  --help                   this text
)";

// ParseOptions writes accepted values straight into these fields, so the initial values are the
// defaults. Usage repeats them in its text, and both must change together.
struct Options {
    double minutes = 10;
    int clients = 200;
    std::uint64_t seed = 1;
    double cutsPerSecond = 20;
    double maxRssGrowthMiB = 8;
};

/// 0 to go on, else the exit status (after --help or a bad option).
int ParseOptions(int argc, char** argv, Options& options) {
    // Each branch parses into the field first and checks the range afterwards, so a refused value
    // may stay in options; the caller must not go on to Run after a non-zero status. The
    // comparisons are written so that a NaN fails them too.
    return WalkOptions(
        argc, argv, "zelk-soak-tcp", Usage, [&](std::string_view name, std::string_view value) {
            if (name == "--minutes")
                return GoodIf(ParseNumber(value, options.minutes) && options.minutes > 0 &&
                              options.minutes <= 24 * 60);
            if (name == "--clients")
                return GoodIf(ParseNumber(value, options.clients) && options.clients > 0 &&
                              options.clients <= 2000);
            if (name == "--seed")
                return GoodIf(ParseNumber(value, options.seed));
            if (name == "--cuts-per-second")
                return GoodIf(ParseNumber(value, options.cutsPerSecond) && options.cutsPerSecond >= 0 &&
                              options.cutsPerSecond <= 1000);
            if (name == "--max-rss-growth-mib")
                return GoodIf(ParseNumber(value, options.maxRssGrowthMiB) && options.maxRssGrowthMiB >= 0);
            return OptionValue::Unknown;
        });
}

// Best effort: raises only the soft limit on open files, and a failure is ignored, so the run goes
// on with whatever limit it has.
void RaiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    // Leaves a limit that is already high enough alone, so the call never lowers it.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    // An unprivileged process may raise its soft limit no further than the hard one, hence the
    // cap.
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

double MiB(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Fills 1 MiB with the low byte of successive 64-bit draws. The standard fixes the output of
// mt19937_64, so the same seed gives the same pool on every run.
std::vector<std::uint8_t> MakePool(std::uint64_t seed) {
    std::vector<std::uint8_t> pool(1 << 20);
    std::mt19937_64 random(seed);
    for (auto& b : pool)
        b = static_cast<std::uint8_t>(random());
    return pool;
}

/// A thread that runs a dispatcher's work until it is destroyed: the server's thread.
class DispatcherThread {
public:
    DispatcherThread()
        : _thread([this] {
              // The flag is looked at only between rounds, so a round under way is finished before
              // the destructor's join returns.
              while (!_stop.load()) {
                  // The bounded wait lets the loop notice _stop within about 5 ms even when no
                  // work arrives.
                  _dispatcher.WaitForWork(5ms);
                  // Exceptions handed over by the dispatcher are counted here and make Run fail at
                  // the end through Errors().
                  _dispatcher.RunPending([this](const std::exception_ptr&) { ++_errors; });
              }
          }) {}
    ~DispatcherThread() {
        _stop.store(true);
        _thread.join();
    }
    async::ManualDispatcher& Dispatcher() { return _dispatcher; }
    std::uint64_t Errors() const { return _errors.load(); }

    /// Runs `job` on the thread and waits for it.
    void RunAndWait(std::function<void()> job) {
        // The job and this flag are captured by reference, which holds because the caller stays
        // here until the flag is set. Must not be called from the dispatcher's own thread, which
        // would wait for itself, and the job must not throw, since the flag is set only after it
        // returns.
        std::atomic<bool> done{false};
        _dispatcher.Post([&] {
            job();
            done.store(true);
        });
        while (!done.load())
            std::this_thread::sleep_for(1ms);
    }

private:
    async::ManualDispatcher _dispatcher;
    std::atomic<bool> _stop{false};
    std::atomic<std::uint64_t> _errors{0};
    // Declared last because members are constructed in declaration order: the thread starts using
    // the dispatcher, the flag and the counter at once, so they must exist before it.
    std::thread _thread;
};

/// Counts what the framework logs as an error or exception, and shows the first few.
class LogWatch {
public:
    LogWatch() {
        // Set before the hook is installed, so that a log call arriving through the hook finds a
        // watch. There is one slot for the whole process, so only one watch may live at a time.
        Instance() = this;
        core::Log::LogWithLevel = [](core::ELogLevel level, std::string_view text, int skipFrames,
                                     const std::source_location& where) {
            // While the watch is installed, lower levels are neither counted nor printed.
            if (level != core::ELogLevel::Error && level != core::ELogLevel::Exception)
                return;
            LogWatch* self = Instance();
            // The old value is compared, so counts 0 to 9 are printed, ten messages in all, while
            // counting goes on. The extra skipped frame stands for this lambda.
            if (self->_count++ < 10)
                core::Log::DefaultSink(level, text, skipFrames + 1, where);
        };
    }
    ~LogWatch() { core::Log::LogWithLevel = &core::Log::DefaultSink; }
    std::uint64_t Count() const { return _count.load(); }

private:
    static LogWatch*& Instance() {
        static LogWatch* instance = nullptr;
        return instance;
    }
    std::atomic<std::uint64_t> _count{0};
};

/// Runs the clients' dispatcher until `done()` holds or `timeout` passes.
bool PumpUntil(async::ManualDispatcher& dispatcher, const std::function<bool()>& done,
               Clock::duration timeout, const std::function<void()>& tick = {}) {
    // done() is tested before the deadline, so a condition that already holds gives true whatever
    // the timeout; false means that the time ran out first.
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        // Kept short because done() may depend on what another thread does, such as the server
        // closing sessions, which need not post any work here.
        dispatcher.WaitForWork(5ms);
        dispatcher.RunPending();
        if (tick)
            tick();
    }
    return true;
}

// The clients run on the calling thread, which pumps their dispatcher, and the server runs on its
// own thread. The order of the locals matters: they are destroyed in reverse, so the server goes
// before the thread whose dispatcher it uses, and the log watch goes last.
int Run(const Options& options) {
    // By default, writing to a socket whose peer has gone kills the process with SIGPIPE; ignored,
    // the write fails with an error instead, which cut connections make routine.
    std::signal(SIGPIPE, SIG_IGN);
    // Four descriptors per client plus 256 for the rest: the default 200 clients ask for 1056.
    RaiseOpenFileLimit(rlim_t{4} * static_cast<rlim_t>(options.clients) + 256);
    LogWatch logWatch;

    DispatcherThread serverThread;
    EchoServer server(serverThread.Dispatcher());
    if (!server.Start()) {
        std::fprintf(stderr, "zelk-soak-tcp: the echo server could not listen on 127.0.0.1\n");
        return 1;
    }

    async::ManualDispatcher clientDispatcher;
    async::ScopedDispatcher installed(clientDispatcher);  // where the connects resume
    // Shared by all clients, which are given a reference to it, so it must outlive them.
    LoadContext context;
    context.pool = MakePool(options.seed);
    context.server = &server;
    context.clientDispatcher = &clientDispatcher;
    context.serverDispatcher = &serverThread.Dispatcher();
    // A reference, so the figures printed below are always the current ones.
    auto& counters = context.counters;

    std::printf(
        "zelk-soak-tcp: %d clients, %.2f minutes, seed %llu, %.1f cuts/s, echo server on 127.0.0.1:%d\n",
        options.clients, options.minutes, static_cast<unsigned long long>(options.seed),
        options.cutsPerSecond, server.Port());
    std::fflush(stdout);

    std::vector<std::unique_ptr<EchoClient>> clients;
    for (int i = 0; i < options.clients; ++i) {
        clients.push_back(std::make_unique<EchoClient>(static_cast<std::uint32_t>(i), options.seed, context));
        clients.back()->Connect();
    }
    const auto tickAll = [&] {
        const auto now = Clock::now();
        for (auto& c : clients)
            c->Tick(now);
    };

    // The changed seed starts the cuts from another state than the payload pool, so the two do not
    // draw the same sequence; seed 1 becomes 0x5eec here.
    std::mt19937_64 random(options.seed ^ 0x5eedULL);
    const auto nextGap = [&]() -> Clock::duration {
        // The distribution needs a positive rate. A gap of a year lies far beyond the longest run
        // allowed, 24 hours, so no cut ever falls due.
        if (options.cutsPerSecond <= 0)
            return std::chrono::hours(24 * 365);
        // Exponential gaps make the cuts independent of each other while keeping the average: 20
        // cuts per second give a mean gap of 50 ms.
        std::exponential_distribution<double> gap(options.cutsPerSecond);
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(random)));
    };
    const auto cutOne = [&] {
        // Picks clients at random until one can be cut. After 16 misses the cut is dropped, so the
        // loop stays bounded when most clients are reconnecting.
        for (int attempt = 0; attempt < 16; ++attempt) {
            EchoClient& client =
                *clients[std::uniform_int_distribution<std::size_t>(0, clients.size() - 1)(random)];
            if (!client.CanCut())
                continue;
            // The cast relies on the Cut values running from 0 to CutKinds - 1 without gaps.
            client.InjectCut(static_cast<Cut>(std::uniform_int_distribution<int>(0, CutKinds - 1)(random)));
            return;
        }
    };

    std::vector<std::size_t> rss;  // one sample per minute, and one at the end of the load
    const auto sample = [&](double minute) {
        rss.push_back(ResidentBytes());
        std::printf(
            "minute %5.1f  RSS %7.1f MiB  connections %8llu  cuts %7llu  packets echoed %11llu  cut in "
            "flight "
            "%8llu  faults %llu\n",
            minute, MiB(rss.back()), static_cast<unsigned long long>(counters.connectionsMade),
            static_cast<unsigned long long>(counters.CutsInjected()),
            static_cast<unsigned long long>(counters.packetsEchoed),
            static_cast<unsigned long long>(counters.cutInFlight),
            static_cast<unsigned long long>(counters.Problems()));
        std::fflush(stdout);
    };

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(options.minutes * 60));
    auto nextCut = start + nextGap();
    auto nextTick = start + 100ms;
    int minute = 0;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        // A short wait, so that cuts, ticks and samples come close to their due time even when the
        // sockets are quiet.
        clientDispatcher.WaitForWork(2ms);
        clientDispatcher.RunPending();
        now = Clock::now();
        // Advances from the due time and not from now, so a slow round does not lower the average
        // rate: with cuts due at 100 and 130 ms and the loop back at 140 ms, both are made.
        for (; nextCut <= now; nextCut += nextGap())
            cutOne();
        if (now >= nextTick) {
            tickAll();
            // Counted from now, unlike the cuts: ticks missed during a slow round are not made up.
            nextTick = now + 100ms;
        }
        // The test against end leaves the last moment to the sample after the loop. A 10 minute
        // run thus normally gives samples at minutes 1 to 9 and one at the end.
        if (now >= start + std::chrono::minutes(minute + 1) && now < end)
            sample(++minute);
    }
    sample(std::chrono::duration<double>(Clock::now() - start).count() / 60);

    // Wind down: no new packets; what is in flight comes back; then every client leaves.
    context.draining = true;
    // Running out of time does not stop the wind-down; the result is kept and judged with the
    // other figures.
    const bool drained = PumpUntil(
        clientDispatcher, [&] { return std::ranges::all_of(clients, [](auto& c) { return c->Drained(); }); },
        60s, tickAll);
    std::uint64_t stuckInFlight = 0;
    for (auto& c : clients)
        stuckInFlight += c->InFlight();
    for (auto& c : clients) {
        // Clients with a connect or cut still pending are passed over here and get more time
        // below.
        if (c->Settled())
            c->Disconnect();
    }
    const bool sessionsClosed = PumpUntil(
        clientDispatcher, [&] { return server.OpenSessions() == 0; }, 10s);
    // Read before the server is stopped and its sessions closed, so it shows what was left after
    // the clients' own disconnects.
    const std::size_t sessionsLeft = server.OpenSessions();
    server.Stop();
    // Run on the server's thread, where the sessions' other work runs; the call returns once they
    // have been closed.
    serverThread.RunAndWait([&] { server.CloseAll(); });
    const bool settled = PumpUntil(
        clientDispatcher, [&] { return std::ranges::all_of(clients, [](auto& c) { return c->Settled(); }); },
        10s);
    if (settled) {
        clients.clear();
    } else {
        for (auto& c : clients)
            (void)c.release();  // a connect or cut still pending: leave them be
    }
    // Runs what is still queued while the context and the server exist.
    clientDispatcher.RunPending();

    // Figures.
    const auto u = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
    // Every packet sent must be either echoed or cut in flight: 1000 sent, 970 echoed and 30 cut
    // leave 0. Packets still in flight count as lost here. Were the two to exceed the packets
    // sent, the unsigned result would wrap to a huge number and fail the check as well.
    const std::uint64_t silentlyLost = counters.packetsSent - counters.packetsEchoed - counters.cutInFlight;
    std::printf("\n== TCP echo soak: %d clients for %.2f minutes (seed %llu)\n", options.clients,
                options.minutes, u(options.seed));
    std::printf("connections made         %llu (connect failures %llu; server sessions accepted %llu)\n",
                u(counters.connectionsMade), u(counters.connectFailures), u(server.SessionsAccepted()));
    std::printf("cuts injected            %llu:", u(counters.CutsInjected()));
    for (std::size_t k = 0; k < CutKinds; ++k) {
        std::printf("%s %s %llu", k == 0 ? "" : ",", CutName(static_cast<Cut>(k)), u(counters.cuts[k]));
    }
    std::printf(" (skipped: %llu)\n", u(counters.cutsMissed));
    std::printf("packets sent / echoed    %llu / %llu\n", u(counters.packetsSent), u(counters.packetsEchoed));
    std::printf("bytes sent / echoed      %llu / %llu (whole frames)\n", u(counters.bytesSent),
                u(counters.bytesEchoed));
    std::printf("cut in flight            %llu packets, %llu bytes\n", u(counters.cutInFlight),
                u(counters.bytesCutInFlight));
    std::printf(
        "silently lost            %llu (gaps and uncut ends: %llu, still in flight at the end: %llu)\n",
        u(silentlyLost), u(counters.lost), u(stuckInFlight));
    std::printf("corrupted                %llu\n", u(counters.corrupted));
    std::printf("reordered or duplicated  %llu\n", u(counters.reordered));
    std::printf(
        "unexpected disconnects   %llu, unexpected client errors %llu (expected during server cuts %llu)\n",
        u(counters.unexpectedDisconnects), u(counters.unexpectedErrors), u(counters.expectedErrors));
    std::printf("stalled clients          %llu\n", u(counters.stalls));
    std::printf("server errors reported   ");
    std::uint64_t serverErrors = 0;
    // These reported errors are for information; of the server's figures, the verdict uses the
    // caught exceptions and the open sessions.
    for (const auto& [text, n] : server.ErrorsReported()) {
        std::printf("%s%s x%llu", serverErrors == 0 ? "" : "; ", text.c_str(), u(n));
        serverErrors += n;
    }
    std::printf("%s (caught exceptions %llu)\n", serverErrors == 0 ? "none" : "",
                u(server.CaughtExceptions()));
    std::printf("sessions left open       %zu\n", sessionsLeft);
    std::printf("errors logged            %llu (connect failures among them: %llu)\n", u(logWatch.Count()),
                u(counters.connectFailures));
    std::printf("RSS by minute (MiB)     ");
    for (const auto bytes : rss)
        std::printf(" %.1f", MiB(bytes));
    // Never empty, as one sample is always taken after the load. Starting from the first minute's
    // sample keeps the memory taken while the clients connect out of the growth.
    const double growth = MiB(rss.back()) - MiB(rss.front());
    // A run of a minute or less has just the final sample, whose growth is 0 by construction and
    // says nothing.
    const bool measured = rss.size() >= 2;
    std::printf("\nRSS growth               %+.1f MiB from the first sample to the last (bound %.1f MiB)%s\n",
                growth, options.maxRssGrowthMiB, measured ? "" : " - one sample only, not judged");

    std::vector<std::string> failures;
    // Collects every failed check instead of stopping at the first, so that the result line names
    // them all.
    const auto require = [&](bool ok, const char* what) {
        if (!ok)
            failures.emplace_back(what);
    };
    // Two separate accounts must agree: the difference of the totals and the losses counted along
    // the way.
    require(silentlyLost == 0 && counters.lost == 0, "packets silently lost");
    require(counters.corrupted == 0, "packets corrupted");
    require(counters.reordered == 0, "packets reordered or duplicated");
    require(counters.unexpectedDisconnects == 0 && counters.unexpectedErrors == 0,
            "connections ended without a cut");
    require(counters.stalls == 0 && drained && settled, "clients stalled");
    require(server.CaughtExceptions() == 0 && serverThread.Errors() == 0, "caught exceptions");
    require(sessionsClosed, "sessions left open");
    // Allows as many logged errors as there were connect failures, which do not fail the run by
    // themselves. Only the totals are compared, not the messages.
    require(logWatch.Count() <= counters.connectFailures, "errors logged");
    require(!measured || growth <= options.maxRssGrowthMiB, "resident size grew beyond the bound");
    // Without this, a run in which no client ever connected could pass, as there would be nothing
    // to lose or corrupt.
    require(counters.packetsEchoed > 0, "nothing echoed");
    if (failures.empty()) {
        std::printf("result                   PASS\n");
        return 0;
    }
    std::printf("result                   FAIL:");
    for (std::size_t i = 0; i < failures.size(); ++i)
        std::printf("%s %s", i == 0 ? "" : ",", failures[i].c_str());
    std::printf("\n");
    return 1;
}

}  // namespace
}  // namespace zelk::soak

int main(int argc, char** argv) {
    zelk::soak::Options options;
    // A negative status means that the program should end successfully without running, as after
    // --help; a positive one is the exit status for a bad option.
    if (const int status = zelk::soak::ParseOptions(argc, argv, options); status != 0)
        return status < 0 ? 0 : status;
    return zelk::soak::Run(options);
}
