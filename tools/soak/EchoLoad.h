// The TCP echo load of the soak: an echo server on the framework's TcpSocketServer and
// clients on its TcpSocketClient, carrying DefaultZelkNetPackage frames (4-byte length
// prefix) whose fields say which packet each one is:
//
//   ProtoId   the packet's sequence number on its connection, from 0
//   SessionId the connection's number (one per connect, over the whole run)
//   Data      a 4-byte checksum (FNV-1a over ProtoId, SessionId and the payload, big-endian)
//             followed by the payload, a random slice of a random pool
//
// Every client keeps a window of packets in flight and checks that each echo comes back
// intact (checksum and payload) and in order on its connection. Connections are cut on
// purpose (EchoClient::InjectCut); what was in flight on a cut connection is counted as
// "cut in flight", everything else must come back.
//
// Thread affinity: every client runs on the main thread (its dispatcher is the clients'
// dispatcher, run by the soak's loop); the server runs on its own dispatcher thread.
// Client counters belong to the main thread; server counters are atomic.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/Dispatcher.h"
#include "async/Task.h"
#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackage.h"
#include "zelk/core/net/sockets/socketclient/TcpSocketClient.h"
#include "zelk/core/net/sockets/socketserver/TcpSocketServer.h"

namespace zelk::soak {

using Clock = std::chrono::steady_clock;

/// How a connection is cut on purpose.
enum class Cut {
    ClientClose,     // the client disconnects (orderly end after its queued frames)
    ClientReset,     // the client's socket set to SO_LINGER 0, then the client disconnects
    ServerDrop,      // the server closes the session (orderly end)
    ServerReset,     // the server's socket set to SO_LINGER 0, then the server closes it
    ServerShutdown,  // the server's socket shut down both ways underneath its connection
};
constexpr std::size_t CutKinds = 5;
const char* CutName(Cut cut);
constexpr bool IsServerCut(Cut cut) {
    return cut >= Cut::ServerDrop;
}

/// What the clients saw; main thread only.
struct ClientCounters {
    std::uint64_t connectionsMade = 0;
    std::uint64_t connectFailures = 0;
    std::array<std::uint64_t, CutKinds> cuts{};
    std::uint64_t cutsMissed = 0;  // a cut whose session or socket was not found (not counted as a cut)
    std::uint64_t packetsSent = 0;
    std::uint64_t bytesSent = 0;  // whole frames
    std::uint64_t packetsEchoed = 0;
    std::uint64_t bytesEchoed = 0;
    std::uint64_t cutInFlight = 0;  // packets in flight on a connection cut on purpose
    std::uint64_t bytesCutInFlight = 0;
    std::uint64_t lost = 0;       // a gap in the echoes, or in flight when an uncut connection ended
    std::uint64_t corrupted = 0;  // bad checksum, wrong connection number or payload
    std::uint64_t reordered = 0;  // an echo older than the one expected (or one never sent)
    std::uint64_t unexpectedDisconnects = 0;
    std::uint64_t unexpectedErrors = 0;
    std::uint64_t expectedErrors = 0;  // reported by a connection the server was cutting
    std::uint64_t stalls = 0;          // a client without progress for the stall time

    std::uint64_t CutsInjected() const;
    /// Everything that must stay zero: lost, corrupted, reordered, unexpected ends and errors, stalls.
    std::uint64_t Problems() const {
        return lost + corrupted + reordered + unexpectedDisconnects + unexpectedErrors + stalls;
    }
};

/// Echoes every packet on the connection it came from, and cuts sessions on request.
class EchoServer {
public:
    /// Callbacks and connections run on `dispatcher`, served by another thread.
    explicit EchoServer(async::Dispatcher& dispatcher);

    /// Listens on 127.0.0.1 with a port the system picks. Main thread.
    [[nodiscard]] bool Start();
    int Port() const { return _server.LocalPort(); }
    /// Stops accepting. Main thread.
    void Stop() { _server.Stop(); }

    /// Server thread: cuts the session of connection `connectionNumber`; false when there
    /// is none (yet).
    bool CutSession(std::uint32_t connectionNumber, Cut cut);
    /// Server thread: closes every session left.
    void CloseAll();

    /// The client-side port of a connection whose first packet arrived, or 0. Any thread.
    int ClientPortOf(std::uint32_t connectionNumber) const;
    std::size_t OpenSessions() const { return _openSessions.load(); }
    std::uint64_t SessionsAccepted() const { return _accepted.load(); }
    std::uint64_t PacketsEchoed() const { return _echoed.load(); }
    /// Error reports of the sessions, by description (first line), and how many of them
    /// came from a caught exception (a fault, not a cut). Any thread.
    std::map<std::string, std::uint64_t> ErrorsReported() const;
    std::uint64_t CaughtExceptions() const { return _caughtExceptions.load(); }

private:
    struct Session {
        std::shared_ptr<core::ISocketConnection> connection;
        std::uint32_t connectionNumber = 0;
        bool identified = false;
    };

    void OnAccept(const std::shared_ptr<core::ISocketConnection>& connection);
    void OnPacket(core::ISocketConnection* connection, const std::shared_ptr<core::INetPackage>& package);
    void OnError(int errorId, const std::string& description);
    /// Forgets a session that ended (reported or closed here).
    void Forget(core::ISocketConnection* connection);

    async::Dispatcher& _dispatcher;
    // Server thread only.
    std::unordered_map<core::ISocketConnection*, Session> _sessions;
    std::unordered_map<std::uint32_t, core::ISocketConnection*> _byConnection;

    mutable std::mutex _sharedLock;  // what other threads read
    std::unordered_map<std::uint32_t, int> _clientPorts;
    std::map<std::string, std::uint64_t> _errors;

    std::atomic<std::size_t> _openSessions{0};
    std::atomic<std::uint64_t> _accepted{0};
    std::atomic<std::uint64_t> _echoed{0};
    std::atomic<std::uint64_t> _caughtExceptions{0};
    core::TcpSocketServer _server;  // last: gone before what its callbacks touch
};

/// What the clients share: settings, the payload pool, counters, the server and the two
/// dispatchers. Main thread, except `server` (see EchoServer).
struct LoadContext {
    int window = 8;
    std::size_t maxPayload = 4096;
    int largeOneIn = 32;  // one packet in this many may carry up to maxLargePayload
    std::size_t maxLargePayload = 65536;
    std::chrono::seconds stallTime{30};
    bool draining = false;  // no new packets: let the ones in flight come back
    std::vector<std::uint8_t> pool;
    ClientCounters counters;
    EchoServer* server = nullptr;
    async::Dispatcher* clientDispatcher = nullptr;
    async::Dispatcher* serverDispatcher = nullptr;
    std::uint32_t nextConnectionNumber = 1;
    /// How many detailed fault lines are still printed (the counters count them all).
    int detailBudget = 20;
    void Detail(const std::string& text);
};

/// One client: connects, keeps its window of packets in flight, checks the echoes, and
/// reconnects after every cut. Main thread only; must outlive its pending connect and cut.
class EchoClient {
public:
    EchoClient(std::uint32_t index, std::uint64_t seed, LoadContext& context);
    ~EchoClient();

    /// Starts connecting (again).
    void Connect();
    /// Connected, and the server has seen this connection's first packet.
    bool CanCut() const;
    void InjectCut(Cut cut);
    /// Retries a failed connect when due and watches for a stall.
    void Tick(Clock::time_point now);
    /// Connected with nothing in flight (after the context started draining).
    bool Drained() const;
    /// Not waiting for a connect or a cut (safe to destroy).
    bool Settled() const;
    void Disconnect();
    std::size_t InFlight() const { return _inFlight.size(); }

private:
    enum class State { Idle, Connecting, Running, Cutting, RetryLater };
    struct Sent {
        std::int32_t sequence;
        std::uint32_t offset;  // the payload: pool[offset, offset + size)
        std::uint32_t size;
    };

    async::Task<> ConnectOnce();
    void FillWindow();
    void SendNext();
    void OnEcho(const std::shared_ptr<core::INetPackage>& package);
    void OnDisconnected();
    void OnError(int errorId, const std::string& description);
    /// Accounts for what was in flight when the connection ended.
    void EndConnection(bool cutOnPurpose);
    void Progress() {
        _lastProgress = Clock::now();
        _stalled = false;
    }

    const std::uint32_t _index;
    LoadContext& _context;
    std::mt19937_64 _random;
    State _state = State::Idle;
    Cut _pendingCut = Cut::ClientClose;
    std::uint32_t _connection = 0;
    std::int32_t _nextSequence = 0;
    std::uint64_t _echoesOnConnection = 0;
    std::deque<Sent> _inFlight;
    Clock::time_point _retryAt{};
    Clock::time_point _lastProgress = Clock::now();
    bool _stalled = false;
    core::DefaultZelkNetPackage _package;  // reused for every send
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    core::TcpSocketClient _client;  // last: gone before what its callbacks touch
};

}  // namespace zelk::soak
