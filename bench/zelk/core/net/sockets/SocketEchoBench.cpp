// Round trips of framed packets over loopback: TcpSocketClient against an echo built on
// TcpSocketServer, beside a plain asio echo (client and server written directly on asio)
// moving the same bytes, measured in the same run. After the table, the ratio of each
// framework figure to its plain-asio twin.
//
// Shape: the client keeps `window` packets in flight (1 = ping-pong) and counts round trips.
// The framework client's callbacks run through a dispatcher drained by the benchmark
// thread, blocking in WaitForWork between packets as the engine's frame loop does; the
// plain client uses blocking calls instead. Both sides move the same frames; the plain
// echo returns the bytes without reading packets out of them, while the framework's
// makes a packet of each frame (its Data copied out of the receive buffer) and frames
// it again, as a server built on it would.
//
// Threads: the plain client and the plain echo each have a thread of their own. The
// framework's client and echo share the process's one socket I/O thread, and the client's
// packets hop from it to the benchmark thread: two wake-ups per round trip on either
// side, but with 8 packets in flight the I/O thread does the receiving of both ends.
//
// Two more framework rows isolate those costs (they have no plain twin of their own):
//   impl:2  the benchmark thread polls the dispatcher for up to 50 us before it waits.
//           The dispatcher's own wait now looks for work that long before it blocks, so
//           this row should match impl:0: it shows that nothing of the main thread's
//           blocking wake-up is left in the figure. (Measured on a machine with other
//           work, ratios to plain asio, before that wait looked first -> after:
//           1 KiB 0.71-0.89 -> 2.03-2.40, window 8 0.52-0.71 -> 0.91-1.12,
//           64 KiB 0.76-0.95 -> 1.09-1.48.)
//   impl:3  the framework client against the plain echo server (its own thread): what
//           sharing the I/O thread with the framework's echo costs.
#include <benchmark/benchmark.h>

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "async/Dispatcher.h"
#include "async/Task.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializerFactory.h"
#include "zelk/core/net/sockets/socketclient/TcpSocketClient.h"
#include "zelk/core/net/sockets/socketserver/TcpSocketServer.h"

namespace {

using namespace zelk::core;
using asio::ip::tcp;

enum Impl : int { kZelk = 0, kPlainAsio = 1, kZelkPollingMain = 2, kZelkClientPlainServer = 3 };

std::shared_ptr<INetPackageSerializerFactory> Factory() {
    return std::make_shared<DefaultNetPackageSerializerFactory>(
        std::make_shared<DefaultZelkNetPackageFactory>(), 4);
}

DefaultZelkNetPackage Packet(std::size_t size) {
    DefaultZelkNetPackage p;
    p.ProtoId = 1;
    p.Data.assign(size, 0x5A);
    return p;
}

void Report(benchmark::State& state, std::size_t packetSize) {
    state.counters["packets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packetSize));
}

// ---------------------------------------------------------------------------------------
// The plain asio echo server, on its own thread.

class PlainEchoServer {
public:
    PlainEchoServer() : _acceptor(_context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
        Accept();
        _thread = std::thread([this] { _context.run(); });
    }
    ~PlainEchoServer() {
        _context.stop();
        _thread.join();
    }
    int Port() const { return _acceptor.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session> {
        explicit Session(tcp::socket s) : socket(std::move(s)) {}
        void Read() {
            socket.async_read_some(asio::buffer(buffer),
                                   [self = shared_from_this()](std::error_code e, std::size_t n) {
                                       if (!e)
                                           self->Write(n);
                                   });
        }
        void Write(std::size_t n) {
            asio::async_write(socket, asio::buffer(buffer.data(), n),
                              [self = shared_from_this()](std::error_code e, std::size_t) {
                                  if (!e)
                                      self->Read();
                              });
        }
        tcp::socket socket;
        std::array<std::uint8_t, 64 * 1024> buffer{};
    };

    void Accept() {
        _acceptor.async_accept([this](std::error_code e, tcp::socket s) {
            if (e)
                return;
            s.set_option(tcp::no_delay(true));
            std::make_shared<Session>(std::move(s))->Read();
            Accept();
        });
    }

    asio::io_context _context;
    tcp::acceptor _acceptor;
    std::thread _thread;
};

// ---------------------------------------------------------------------------------------
// The framework: TcpSocketServer echoing on the I/O thread, TcpSocketClient on a dispatcher.

// Until work is queued or `limit` has passed, without blocking. Yields between looks, so
// that the poster seldom finds the dispatcher's lock taken by the looking.
void PollForWork(const async::ManualDispatcher& dispatcher, std::chrono::microseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (dispatcher.PendingCount() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
}

void ZelkEcho(benchmark::State& state, std::size_t size, int window, Impl impl) {
    TcpSocketServer server(Factory());
    std::vector<std::shared_ptr<ISocketConnection>> peers;
    server.SetOnAcceptNewConnectionCallback([&](const std::shared_ptr<ISocketConnection>& c) {
        c->SetOnReceiveCallback([raw = c.get()](const std::shared_ptr<INetPackage>& p) { raw->Send(*p); });
        c->BeginReceive();
        peers.push_back(c);
    });
    std::optional<PlainEchoServer> plainServer;
    int port = 0;
    if (impl == kZelkClientPlainServer) {
        port = plainServer.emplace().Port();
    } else if (server.Start("127.0.0.1", 0, 16)) {
        port = server.LocalPort();
    } else {
        state.SkipWithError("server did not start");
        return;
    }
    async::ManualDispatcher dispatcher;
    TcpSocketClient client(Factory(), &dispatcher);
    std::int64_t received = 0;
    client.SetOnReceiveCallback([&](const std::shared_ptr<INetPackage>&) { ++received; });
    if (!async::RunUntilComplete(client.ConnectAsync("127.0.0.1", port), dispatcher)) {
        state.SkipWithError("client did not connect");
        return;
    }
    const DefaultZelkNetPackage packet = Packet(size);
    for (int i = 0; i < window; ++i)
        client.Send(packet);
    std::int64_t expected = 0;
    for (auto _ : state) {
        ++expected;
        while (received < expected) {
            if (impl == kZelkPollingMain)
                PollForWork(dispatcher, std::chrono::microseconds(50));
            dispatcher.WaitForWork(std::chrono::seconds(5));
            dispatcher.RunPending();
        }
        client.Send(packet);
    }
    Report(state, size);
    client.Disconnect();
    server.Stop();
    for (auto& p : peers)
        p->Close();
}

// ---------------------------------------------------------------------------------------
// The baseline: an asio echo server on its own thread, a blocking asio client.

void PlainAsioEcho(benchmark::State& state, std::size_t size, int window) {
    PlainEchoServer server;
    asio::io_context context;
    tcp::socket socket(context);
    socket.connect(
        tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(server.Port())));
    socket.set_option(tcp::no_delay(true));
    // The same bytes the framework puts on the wire for the same packet.
    const std::vector<std::uint8_t> frame = Factory()->CreateNetPackageSerializer()->Serialize(Packet(size));
    std::vector<std::uint8_t> echo(frame.size());
    for (int i = 0; i < window; ++i)
        asio::write(socket, asio::buffer(frame));
    for (auto _ : state) {
        asio::read(socket, asio::buffer(echo));
        asio::write(socket, asio::buffer(frame));
    }
    Report(state, size);
}

void Echo(benchmark::State& state) {
    const auto impl = static_cast<Impl>(state.range(0));
    const auto size = static_cast<std::size_t>(state.range(1));
    const auto window = static_cast<int>(state.range(2));
    if (impl == kPlainAsio) {
        PlainAsioEcho(state, size, window);
    } else {
        ZelkEcho(state, size, window, impl);
    }
}

// Window 8 only for the small packets: eight 64 KiB frames in flight could fill every
// socket buffer on the way while the blocking plain client is still writing.
BENCHMARK(Echo)
    ->ArgNames({"impl", "bytes", "window"})
    ->ArgsProduct({{kZelk, kPlainAsio, kZelkPollingMain, kZelkClientPlainServer}, {1024, 64 * 1024}, {1}})
    ->ArgsProduct({{kZelk, kPlainAsio, kZelkPollingMain, kZelkClientPlainServer}, {1024}, {8}})
    ->UseRealTime()
    ->MinTime(1.0);

// Prints the table as usual, then each framework figure over its plain-asio twin.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto& args = run.run_name.args;  // "impl:0/bytes:1024/window:1"
            const auto at = args.find('/');
            const int impl = std::atoi(args.c_str() + std::string_view("impl:").size());
            const auto rate = run.counters.find("packets/s");
            if (rate != run.counters.end())
                _rates[args.substr(at + 1)][impl] = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %12s %12s %7s %14s %14s\n", "case", "asio pkt/s", "zelk pkt/s", "ratio",
                    "polling main", "plain server");
        for (const auto& [name, rates] : _rates) {
            const auto rate = [&](int impl) {
                const auto found = rates.find(impl);
                return found == rates.end() ? 0.0 : found->second;
            };
            const double asio = rate(kPlainAsio);
            const auto ratio = [&](int impl) { return asio > 0 ? rate(impl) / asio : 0.0; };
            std::printf("%-24s %12.0f %12.0f %7.2f %14.2f %14.2f\n", name.c_str(), asio, rate(kZelk),
                        ratio(kZelk), ratio(kZelkPollingMain), ratio(kZelkClientPlainServer));
        }
    }

private:
    std::map<std::string, std::map<int, double>> _rates;
};

}  // namespace

int main(int argc, char** argv) {
    zelk::core::Log::SetLogLevel(zelk::core::ELogLevel::Warning);  // no per-run listen/close lines
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
