/*
 * Drives both ends of a TCP echo load and counts what becomes of the packets. A successful connect
 * fills the client's window; the server sends each packet back, and a good echo refills the
 * window, so traffic sustains itself until draining. Echoes are matched against a queue of what
 * was sent, oldest first. A connection's end settles that queue and leads to a reconnect. The two
 * sides run on different threads: a server-side cut is posted to the server's dispatcher and a
 * miss is posted back, while port lookups and error texts cross under a lock.
 */
#include "EchoLoad.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "LoopbackFaults.h"
#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializerFactory.h"

namespace zelk::soak {
namespace {

constexpr std::size_t ChecksumSize = 4;
constexpr int Backlog = 512;

// Server and clients each build their own factory from the same arguments, so both ends frame
// packets alike. FrameSize counts the same 4 bytes.
std::shared_ptr<core::INetPackageSerializerFactory> PacketFactory() {
    return std::make_shared<core::DefaultNetPackageSerializerFactory>(
        std::make_shared<core::DefaultZelkNetPackageFactory>(), 4);
}

// Takes the running hash as input, so calls can be chained: hashing A and then B gives the same
// result as hashing A followed by B. An empty span returns the hash unchanged, and the product
// wraps modulo 2^32.
std::uint32_t Fnv1a(std::uint32_t hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes)
        hash = (hash ^ b) * 16777619u;
    return hash;
}

// Covers the sequence and connection numbers too, so an intact payload under the wrong number
// fails the check. The shifts fix the byte order whatever the host's is.
std::uint32_t Checksum(std::int32_t sequence, std::uint32_t connection,
                       std::span<const std::uint8_t> payload) {
    const auto s = static_cast<std::uint32_t>(sequence);
    const std::uint8_t head[8] = {
        static_cast<std::uint8_t>(s >> 24),          static_cast<std::uint8_t>(s >> 16),
        static_cast<std::uint8_t>(s >> 8),           static_cast<std::uint8_t>(s),
        static_cast<std::uint8_t>(connection >> 24), static_cast<std::uint8_t>(connection >> 16),
        static_cast<std::uint8_t>(connection >> 8),  static_cast<std::uint8_t>(connection),
    };
    return Fnv1a(Fnv1a(2166136261u, head), payload);
}

// Needs four readable bytes; OnEcho checks the size first. Each byte is widened before its shift,
// as a value of 128 or more shifted by 24 would not fit a signed int. Bytes 0, 0, 1, 2 give 258.
std::uint32_t ReadBigEndian(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// dataSize includes the checksum: a payload of 100 bytes is passed as 104.
std::uint64_t FrameSize(std::size_t dataSize) {
    return 4 + core::DefaultZelkNetPackage::HeaderSize + dataSize;
}

}  // namespace

const char* CutName(Cut cut) {
    switch (cut) {
        case Cut::ClientClose:
            return "client close";
        case Cut::ClientReset:
            return "client reset";
        case Cut::ServerDrop:
            return "server drop";
        case Cut::ServerReset:
            return "server reset";
        case Cut::ServerShutdown:
            return "server shutdown";
    }
    return "?";
}

std::uint64_t ClientCounters::CutsInjected() const {
    std::uint64_t total = 0;
    for (const auto n : cuts)
        total += n;
    return total;
}

// The budget is shared by all clients. Callers raise their counter first, so a line dropped here
// loses only its text.
void LoadContext::Detail(const std::string& text) {
    if (detailBudget <= 0)
        return;
    --detailBudget;
    std::fprintf(stderr, "soak: %s\n", text.c_str());
}

// ---------------------------------------------------------------------------------------
// Server

EchoServer::EchoServer(async::Dispatcher& dispatcher)
    : _dispatcher(dispatcher), _server(PacketFactory(), &dispatcher) {
    _server.SetOnAcceptNewConnectionCallback(
        [this](const std::shared_ptr<core::ISocketConnection>& connection) { OnAccept(connection); });
    _server.SetOnErrorCallback(
        [this](int errorId, const std::string& description) { OnError(errorId, description); });
}

bool EchoServer::Start() {
    return _server.Start("127.0.0.1", 0, Backlog);
}

void EchoServer::OnAccept(const std::shared_ptr<core::ISocketConnection>& connection) {
    // The callbacks hold the raw pointer as a key into _sessions. A shared_ptr captured there
    // would let the connection keep itself alive through its own callbacks; the session holds the
    // owning reference instead.
    core::ISocketConnection* raw = connection.get();
    connection->SetOnReceiveCallback(
        [this, raw](const std::shared_ptr<core::INetPackage>& package) { OnPacket(raw, package); });
    connection->SetOnErrorCallback(
        [this](int errorId, const std::string& description) { OnError(errorId, description); });
    connection->SetOnCloseCallback([this, raw] { Forget(raw); });
    _sessions.emplace(raw, Session{connection});
    ++_accepted;
    ++_openSessions;
    // Comes last: a packet that arrived before the session was entered would be dropped by
    // OnPacket.
    connection->BeginReceive(&_dispatcher);
}

void EchoServer::OnPacket(core::ISocketConnection* connection,
                          const std::shared_ptr<core::INetPackage>& package) {
    const auto found = _sessions.find(connection);
    if (found == _sessions.end())
        return;  // closed here meanwhile
    Session& session = found->second;
    if (!session.identified) {
        // The first packet names the connection, so that it can be cut on request.
        const auto& first = static_cast<const core::DefaultZelkNetPackage&>(*package);
        session.identified = true;
        session.connectionNumber = first.SessionId;
        _byConnection[first.SessionId] = connection;
        // Only the port map needs the lock, since _byConnection stays on the server thread.
        // Storing the port lets the main thread look it up without touching the connection.
        std::lock_guard lock(_sharedLock);
        _clientPorts[first.SessionId] = connection->RemotePort();
    }
    connection->Send(*package);
    ++_echoed;
}

void EchoServer::OnError(int errorId, const std::string& description) {
    if (errorId == -1)
        ++_caughtExceptions;
    std::lock_guard lock(_sharedLock);
    // The key is the text up to the first line break, or the whole text if there is none, so
    // reports that differ only in later lines share one count.
    ++_errors[description.substr(0, description.find('\n'))];
}

// A second call for the same connection finds nothing and returns, which keeps _openSessions from
// being lowered twice. A session that never sent a packet has no entries in the two number maps to
// remove.
void EchoServer::Forget(core::ISocketConnection* connection) {
    const auto found = _sessions.find(connection);
    if (found == _sessions.end())
        return;
    if (found->second.identified) {
        _byConnection.erase(found->second.connectionNumber);
        std::lock_guard lock(_sharedLock);
        _clientPorts.erase(found->second.connectionNumber);
    }
    _sessions.erase(found);
    --_openSessions;
}

bool EchoServer::CutSession(std::uint32_t connectionNumber, Cut cut) {
    const auto found = _byConnection.find(connectionNumber);
    if (found == _byConnection.end())
        return false;
    core::ISocketConnection* connection = found->second;
    const int serverPort = Port();
    const int clientPort = connection->RemotePort();
    if (cut == Cut::ServerShutdown) {
        // The connection finds out by itself (end of stream or an error) and reports its
        // close, which forgets the session.
        return ShutdownBothWays(serverPort, clientPort);
    }
    // The option must be set before the close below. If the socket is not found, the session is
    // left as it was and the caller learns that nothing was cut. The port order picks the end: the
    // local port of the socket to reset comes first, its peer's second.
    if (cut == Cut::ServerReset && !ResetOnClose(serverPort, clientPort))
        return false;
    // Forget erases the session and its reference; this copy keeps the connection alive until
    // Close has run.
    const auto keep = _sessions.at(connection).connection;
    Forget(connection);  // a local close is not reported
    keep->Close();
    return true;
}

void EchoServer::CloseAll() {
    // Starts again from the first element each time because Forget erases it, which would
    // invalidate an iterator kept across the loop.
    while (!_sessions.empty()) {
        const auto keep = _sessions.begin()->second.connection;
        Forget(keep.get());
        keep->Close();
    }
}

int EchoServer::ClientPortOf(std::uint32_t connectionNumber) const {
    std::lock_guard lock(_sharedLock);
    const auto found = _clientPorts.find(connectionNumber);
    return found == _clientPorts.end() ? 0 : found->second;
}

std::map<std::string, std::uint64_t> EchoServer::ErrorsReported() const {
    std::lock_guard lock(_sharedLock);
    return _errors;
}

// ---------------------------------------------------------------------------------------
// Client

EchoClient::EchoClient(std::uint32_t index, std::uint64_t seed, LoadContext& context)
    : _index(index),
      _context(context),
      _random(seed * 1000003u + index),
      _client(PacketFactory(), context.clientDispatcher) {
    _client.SetOnReceiveCallback(
        [this](const std::shared_ptr<core::INetPackage>& package) { OnEcho(package); });
    _client.SetOnDisconnectCallback([this] { OnDisconnected(); });
    _client.SetOnErrorCallback(
        [this](int errorId, const std::string& description) { OnError(errorId, description); });
}

EchoClient::~EchoClient() {
    *_alive = false;
}

void EchoClient::Connect() {
    // Set before the coroutine starts: if connecting ended within the call, a later assignment
    // would overwrite the state ConnectOnce had chosen.
    _state = State::Connecting;
    ConnectOnce();  // resumes on the clients' dispatcher
}

async::Task<> EchoClient::ConnectOnce() {
    const bool connected = co_await _client.ConnectAsync("127.0.0.1", _context.server->Port());
    Progress();
    if (!connected) {
        ++_context.counters.connectFailures;
        _state = State::RetryLater;
        // Only sets the due time; the first Tick at or after it makes the next attempt.
        _retryAt = Clock::now() + std::chrono::milliseconds(100);
        co_return;
    }
    ++_context.counters.connectionsMade;
    // A number is taken only after a successful connect, and before FillWindow, because the first
    // packet carries it to the server. Sequences restart at 0, which relies on EndConnection
    // having emptied _inFlight.
    _connection = _context.nextConnectionNumber++;
    _nextSequence = 0;
    _echoesOnConnection = 0;
    _state = State::Running;
    FillWindow();
}

void EchoClient::FillWindow() {
    while (!_context.draining && _inFlight.size() < static_cast<std::size_t>(_context.window))
        SendNext();
}

void EchoClient::SendNext() {
    const auto& pool = _context.pool;
    // Mostly small packets; now and then a large one, whose frame spans many receives and
    // sends (the paths that finish a frame from an offset).
    const bool large = std::uniform_int_distribution<int>(0, _context.largeOneIn - 1)(_random) == 0;
    // Sizes start at 0, so a packet may carry just its checksum, and a large draw can still turn
    // out small. With largeOneIn at 32, one draw in 32 on average is large; the value must be at
    // least 1.
    const auto size = std::uniform_int_distribution<std::size_t>(
        0, large ? _context.maxLargePayload : _context.maxPayload)(_random);
    // The pool must hold at least as many bytes as the larger of the two payload limits, or the
    // subtraction wraps. A payload as long as the pool always gets offset 0.
    const auto offset = std::uniform_int_distribution<std::size_t>(0, pool.size() - size)(_random);
    const std::span<const std::uint8_t> payload(pool.data() + offset, size);
    const std::int32_t sequence = _nextSequence++;

    _package.ProtoId = sequence;
    _package.SessionId = _connection;
    const std::uint32_t checksum = Checksum(sequence, _connection, payload);
    _package.Data.resize(ChecksumSize + size);
    _package.Data[0] = static_cast<std::uint8_t>(checksum >> 24);
    _package.Data[1] = static_cast<std::uint8_t>(checksum >> 16);
    _package.Data[2] = static_cast<std::uint8_t>(checksum >> 8);
    _package.Data[3] = static_cast<std::uint8_t>(checksum);
    std::copy(payload.begin(), payload.end(), _package.Data.begin() + ChecksumSize);

    // Queued before the send, so the entry exists whenever the echo arrives. Only the position in
    // the pool is kept, so the pool must not change while packets are in flight.
    _inFlight.push_back({sequence, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size)});
    ++_context.counters.packetsSent;
    _context.counters.bytesSent += FrameSize(_package.Data.size());
    _client.Send(_package);
}

void EchoClient::OnEcho(const std::shared_ptr<core::INetPackage>& package) {
    auto& counters = _context.counters;
    const auto& echo = static_cast<const core::DefaultZelkNetPackage&>(*package);
    const std::span<const std::uint8_t> data(echo.Data);
    // The size test comes first, since both reading the checksum and taking the subspan need four
    // bytes.
    const bool checksumOk =
        data.size() >= ChecksumSize &&
        ReadBigEndian(data.data()) == Checksum(echo.ProtoId, echo.SessionId, data.subspan(ChecksumSize));
    if (!checksumOk || echo.SessionId != _connection) {
        ++counters.corrupted;
        _context.Detail("client " + std::to_string(_index) + ": corrupted echo (sequence " +
                        std::to_string(echo.ProtoId) + ", connection " + std::to_string(echo.SessionId) +
                        ", expected connection " + std::to_string(_connection) + ")");
        // The damaged echo of the packet expected next is not lost as well.
        if (!_inFlight.empty() && echo.ProtoId == _inFlight.front().sequence)
            _inFlight.pop_front();
        return;
    }
    // With 5 at the front, an echo of 4 lands here, as does a second copy of an echo already
    // matched. The queue stays as it is, so 5 can still arrive normally.
    if (_inFlight.empty() || echo.ProtoId < _inFlight.front().sequence) {
        ++counters.reordered;
        _context.Detail("client " + std::to_string(_index) + ": echo " + std::to_string(echo.ProtoId) +
                        " out of order on connection " + std::to_string(_connection));
        return;
    }
    // With 5, 6 and 7 in flight, an echo of 7 counts 5 and 6 as lost and leaves 7 at the front to
    // be compared.
    while (!_inFlight.empty() && _inFlight.front().sequence < echo.ProtoId) {
        ++counters.lost;
        _context.Detail("client " + std::to_string(_index) + ": packet " +
                        std::to_string(_inFlight.front().sequence) + " never came back on connection " +
                        std::to_string(_connection));
        _inFlight.pop_front();
    }
    if (_inFlight.empty()) {
        ++counters.reordered;  // beyond anything sent
        return;
    }
    const Sent sent = _inFlight.front();
    // Removed before the comparison, so a wrong payload counts as corrupted and not later as lost
    // too.
    _inFlight.pop_front();
    const std::span<const std::uint8_t> expected(_context.pool.data() + sent.offset, sent.size);
    if (!std::ranges::equal(data.subspan(ChecksumSize), expected)) {
        ++counters.corrupted;
        _context.Detail("client " + std::to_string(_index) + ": payload of echo " +
                        std::to_string(sent.sequence) + " differs from what was sent");
        return;
    }
    ++counters.packetsEchoed;
    counters.bytesEchoed += FrameSize(data.size());
    ++_echoesOnConnection;
    Progress();
    // While a server-side cut is pending the connection is still up, so the window is kept full
    // and the cut meets packets in flight.
    if (_state == State::Running || _state == State::Cutting)
        FillWindow();
}

bool EchoClient::CanCut() const {
    // One echo is proof enough, because the server records a connection's number and port before
    // it sends the first packet back.
    return _state == State::Running && _echoesOnConnection > 0;
}

void EchoClient::InjectCut(Cut cut) {
    auto& counters = _context.counters;
    if (!IsServerCut(cut)) {
        if (cut == Cut::ClientReset) {
            const int port = _context.server->ClientPortOf(_connection);
            if (port == 0 || !ResetOnClose(port, _context.server->Port())) {
                ++counters.cutsMissed;
                return;
            }
        }
        ++counters.cuts[static_cast<std::size_t>(cut)];
        _client.Disconnect();  // a local disconnect: no callback follows
        EndConnection(true);
        Connect();
        return;
    }
    // Set before posting, so that errors and the disconnect caused by the cut are put down to it.
    _state = State::Cutting;
    _pendingCut = cut;
    Progress();
    // The server pointer and the clients' dispatcher are copied into the task so that the server
    // thread reads neither the context nor this client. It merely passes `this` on to the reply,
    // which runs on the clients' dispatcher and first checks that the client still exists.
    // Comparing connection numbers drops a late reply: one about connection 7 must not end a cut
    // pending on 8.
    _context.serverDispatcher->Post([this, alive = std::weak_ptr<bool>(_alive), cut, connection = _connection,
                                     server = _context.server, clients = _context.clientDispatcher] {
        if (server->CutSession(connection, cut))
            return;
        clients->Post([this, alive, connection] {
            // The session or its socket was not found: the connection goes on uncut.
            if (alive.expired() || _state != State::Cutting || _connection != connection)
                return;
            ++_context.counters.cutsMissed;
            _state = State::Running;
        });
    });
}

void EchoClient::OnError(int errorId, const std::string& description) {
    if (_state == State::Cutting) {
        ++_context.counters.expectedErrors;
        return;
    }
    ++_context.counters.unexpectedErrors;
    _context.Detail("client " + std::to_string(_index) + ": unexpected error " + std::to_string(errorId) +
                    " " + description.substr(0, description.find('\n')));
}

void EchoClient::OnDisconnected() {
    // The state is read first because EndConnection resets it to Idle. The cut is counted here,
    // once the connection has really ended, and not when it was requested.
    if (_state == State::Cutting) {
        ++_context.counters.cuts[static_cast<std::size_t>(_pendingCut)];
        EndConnection(true);
    } else {
        ++_context.counters.unexpectedDisconnects;
        _context.Detail("client " + std::to_string(_index) + ": connection " + std::to_string(_connection) +
                        " ended without a cut");
        EndConnection(false);
    }
    Connect();
}

void EchoClient::EndConnection(bool cutOnPurpose) {
    auto& counters = _context.counters;
    for (const Sent& sent : _inFlight) {
        if (cutOnPurpose) {
            ++counters.cutInFlight;
            counters.bytesCutInFlight += FrameSize(ChecksumSize + sent.size);
        } else {
            ++counters.lost;
        }
    }
    // Entries left over would be taken for gaps on the next connection, whose sequences start
    // again at 0.
    _inFlight.clear();
    _state = State::Idle;
    Progress();
}

void EchoClient::Tick(Clock::time_point now) {
    if (_state == State::RetryLater && now >= _retryAt)
        Connect();
    const bool waiting = _state == State::Connecting || _state == State::Cutting ||
                         (_state == State::Running && !_inFlight.empty());
    // _stalled limits a stall to one count until Progress clears it. Idle clients and those
    // waiting to retry are not measured.
    if (waiting && !_stalled && now - _lastProgress > _context.stallTime) {
        _stalled = true;
        ++_context.counters.stalls;
        _context.Detail("client " + std::to_string(_index) + ": no progress for " +
                        std::to_string(_context.stallTime.count()) + " s (state " +
                        std::to_string(static_cast<int>(_state)) + ", " + std::to_string(_inFlight.size()) +
                        " in flight)");
    }
}

bool EchoClient::Drained() const {
    // Meaningful only while draining, as otherwise a good echo refills the window at once. A
    // client between connections does not count as drained; it has to reconnect first.
    return _state == State::Running && _inFlight.empty();
}

bool EchoClient::Settled() const {
    // In the two excluded states a coroutine or a posted reply still refers to this client.
    // RetryLater is fine, since only Tick acts on it.
    return _state != State::Connecting && _state != State::Cutting;
}

void EchoClient::Disconnect() {
    // A local disconnect brings no callback, so nothing reconnects and packets still in flight are
    // not counted. Idle also keeps Tick from connecting again.
    _client.Disconnect();
    _state = State::Idle;
}

}  // namespace zelk::soak
