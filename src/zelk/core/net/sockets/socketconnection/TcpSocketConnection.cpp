#include "zelk/core/net/sockets/socketconnection/TcpSocketConnection.h"

#include <algorithm>

#include <asio/error.hpp>
#include <asio/post.hpp>

#include "zelk/core/base/Exception.h"
#include "zelk/core/net/sockets/detail/CatchDescription.h"
#include "zelk/core/net/sockets/detail/GuardedCall.h"
#include "zelk/core/net/sockets/detail/IoService.h"
#include "zelk/core/net/sockets/detail/SocketErrorName.h"

namespace zelk::core {

std::shared_ptr<TcpSocketConnection> TcpSocketConnection::Create(
    asio::ip::tcp::socket socket, std::unique_ptr<INetPackageSerializer> netPackageSerializer) {
    return std::make_shared<TcpSocketConnection>(PassKey{}, std::move(socket),
                                                 std::move(netPackageSerializer));
}

TcpSocketConnection::TcpSocketConnection(PassKey, asio::ip::tcp::socket socket,
                                         std::unique_ptr<INetPackageSerializer> netPackageSerializer)
    : SocketConnection(std::move(netPackageSerializer)), _socket(std::move(socket)) {
    // A peer that is already gone shows here as errors; the first receive then reports it.
    std::error_code ignored;
    _socket->set_option(asio::socket_base::keep_alive(true), ignored);
    _socket->set_option(asio::ip::tcp::no_delay(true), ignored);
    // The send path writes directly and must never wait: a full socket gives would_block.
    _socket->non_blocking(true, ignored);
    _spareFrames.reserve(MaxSpareFrames);
    std::error_code error;
    const auto remote = _socket->remote_endpoint(error);
    if (!error) {
        _remoteIp = remote.address().to_string();
        _remotePort = remote.port();
    }
}

TcpSocketConnection::~TcpSocketConnection() = default;

void TcpSocketConnection::BeginReceive(async::Dispatcher* syncContext) {
    {
        std::lock_guard lock(_connectionLock);
        if (_receiveStarted)
            throw InvalidOperationException("BeginReceive has already been called");
        _receiveStarted = true;
        _syncContext.store(syncContext, std::memory_order_release);
    }
    StartReceive();
}

// ---------------------------------------------------------------------------------------
// Receiving

void TcpSocketConnection::StartReceive() {
    // A large frame under way is received straight into the serializer's room for it.
    const std::span<std::uint8_t> direct = _netPackageSerializer->ReceiveSpace(ReceiveBufferSize);
    const auto target =
        direct.empty() ? asio::buffer(_receiveBuffer) : asio::buffer(direct.data(), direct.size());
    std::lock_guard lock(_connectionLock);
    if (!_socket)
        return;
    _socket->async_read_some(target, [self = shared_from_this(), isDirect = !direct.empty()](
                                         const std::error_code& error, std::size_t count) {
        self->OnReceived(error, count, isDirect);
    });
}

void TcpSocketConnection::OnReceived(const std::error_code& error, std::size_t count, bool direct) {
    try {
        if (CloseOnCompletion(error, count, "Receive Got Socket Error: "))
            return;
        auto packages = direct ? _netPackageSerializer->CommitReceived(count)
                               : _netPackageSerializer->Deserialize({_receiveBuffer.data(), count});
        if (_syncContext.load(std::memory_order_acquire) == nullptr) {
            ReportPackages(std::move(packages));  // answers sent from the callbacks leave first
            StartReceive();
            return;
        }
        // The next receive starts before the packets are posted: the dispatcher's thread,
        // woken by the post, would otherwise find the connection lock held by StartReceive
        // when it answers at once, and sleep on it.
        try {
            StartReceive();
        } catch (...) {
            ReportPackages(std::move(packages));  // what arrived whole still goes before the error
            throw;
        }
        ReportPackages(std::move(packages));
    } catch (...) {
        CloseOnException("Receive Catch Exception: ", std::current_exception());
    }
}

// ---------------------------------------------------------------------------------------
// Sending

namespace {

// The pieces of a borrowing frame in order: the frame's own bytes with the borrowed runs
// in their places.
template <class Visit>
void ForEachPiece(const std::vector<std::uint8_t>& owned, const NetPackageWriter::BorrowedRuns& borrowed,
                  Visit&& visit) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < borrowed.count; ++i) {
        const auto& run = borrowed.runs[i];
        if (run.at > from)
            visit(std::span<const std::uint8_t>(owned.data() + from, run.at - from));
        if (!run.bytes.empty())
            visit(run.bytes);
        from = run.at;
    }
    if (owned.size() > from)
        visit(std::span<const std::uint8_t>(owned.data() + from, owned.size() - from));
}

// The bytes of a borrowing frame from `skip` on, in an array of their own.
std::vector<std::uint8_t> OwnedCopy(const std::vector<std::uint8_t>& owned,
                                    const NetPackageWriter::BorrowedRuns& borrowed, std::size_t skip) {
    std::vector<std::uint8_t> copy;
    ForEachPiece(owned, borrowed, [&](std::span<const std::uint8_t> piece) {
        const std::size_t drop = std::min(skip, piece.size());
        skip -= drop;
        copy.insert(copy.end(), piece.begin() + static_cast<std::ptrdiff_t>(drop), piece.end());
    });
    return copy;
}

}  // namespace

void TcpSocketConnection::Send(const INetPackage& package) {
    Frame frame = TakeSpareFrame();
    // A long payload stays in the package while the frame is written below, before Send
    // returns; only what has to wait is copied.
    NetPackageWriter::BorrowedRuns borrowed;
    _netPackageSerializer->SerializeBorrowing(package, frame, borrowed);
    for (;;) {
        std::unique_lock lock(_queueLock);
        if (_sendClosed)
            return;
        if (_isSending || _holdSends) {
            if (borrowed.count != 0) {
                lock.unlock();
                frame = OwnedCopy(frame, borrowed, 0);  // a queued frame must hold its bytes
                borrowed.count = 0;
                continue;
            }
            _sendPackageQueue.emplace_back(std::move(frame));
            if (!_isSending)
                _isSending = _sendsHeld = true;  // the send path starts when the hold ends
            return;
        }
        _isSending = true;
        // Owning _isSending makes this thread the send path: no send is in flight, so
        // nothing else touches the batch.
        if (borrowed.count == 0) {
            _sendingFrames.push_back(std::move(frame));
            _sendBuffers.emplace_back(asio::buffer(_sendingFrames.back()));
        }
        break;
    }
    // Written on the caller's thread, whichever it is: the socket takes the frame now or
    // says it is full.
    if (borrowed.count != 0) {
        // NOLINTNEXTLINE(bugprone-use-after-move): moved above only when nothing is borrowed
        WriteBorrowed(std::move(frame), borrowed);
    } else {
        WriteBatches();
    }
}

bool TcpSocketConnection::WriteSome(std::span<const asio::const_buffer> buffers, std::size_t& count) {
    std::lock_guard lock(_connectionLock);
    if (!_socket)
        return false;
    std::error_code error;
    count = _socket->write_some(buffers, error);  // non-blocking: never waits
    if (error == asio::error::would_block) {
        count = 0;
        return true;
    }
    if (error || count == 0) {
        // Reported from the I/O thread, as a failed asynchronous send would be.
        asio::post(_socket->get_executor(),
                   [self = shared_from_this(), error] { self->OnSendFailed(error); });
        return false;
    }
    return true;
}

void TcpSocketConnection::PostSendException(std::exception_ptr error) {
    // Off the I/O thread this is the caller's Send; the report still comes from the I/O thread.
    asio::post(detail::IoService::Context(), [self = shared_from_this(), error = std::move(error)] {
        self->CloseOnException("Send Catch Exception: ", error);
    });
}

void TcpSocketConnection::WriteBorrowed(Frame frame, const NetPackageWriter::BorrowedRuns& borrowed) {
    try {
        std::array<asio::const_buffer, 2 * std::tuple_size_v<decltype(borrowed.runs)> + 1> buffers;
        std::size_t pieces = 0;
        std::size_t total = 0;
        ForEachPiece(frame, borrowed, [&](std::span<const std::uint8_t> piece) {
            buffers[pieces++] = asio::buffer(piece.data(), piece.size());
            total += piece.size();
        });
        std::size_t count = 0;
        if (!WriteSome({buffers.data(), pieces}, count))
            return;
        if (count < total) {
            // The socket is full: the rest is copied out of the package and goes once it has room.
            _sendingFrames.push_back(OwnedCopy(frame, borrowed, count));
            _sendBuffers.emplace_back(asio::buffer(_sendingFrames.back()));
            KeepSpareFrame(std::move(frame));
            WaitUntilWritable();
            return;
        }
        KeepSpareFrame(std::move(frame));
    } catch (...) {
        PostSendException(std::current_exception());
        return;
    }
    if (detail::IoService::IsIoThread()) {
        WriteBatches(/*fromQueue*/ true);  // frames other threads queued meanwhile
    } else {
        GoOnFromIoThread();
    }
}

void TcpSocketConnection::GoOnFromIoThread() {
    asio::post(detail::IoService::Context(), [self = shared_from_this()] { self->WriteBatches(true); });
}

void TcpSocketConnection::WriteBatches(bool fromQueue) {
    try {
        if (fromQueue && !TakeNextBatch())
            return;
        for (;;) {
            std::size_t count = 0;
            if (!WriteSome(_sendBuffers, count))
                return;
            ConsumeSent(count);
            if (!_sendBuffers.empty()) {
                WaitUntilWritable();  // the socket is full: the rest goes once it has room
                return;
            }
            if (!detail::IoService::IsIoThread()) {
                KeepSpareFrames();   // for this thread's next Sends
                GoOnFromIoThread();  // the last touch: the I/O thread owns the path now
                return;
            }
            if (!TakeNextBatch())
                return;
        }
    } catch (...) {
        PostSendException(std::current_exception());
    }
}

void TcpSocketConnection::HoldSends() {
    std::lock_guard lock(_queueLock);
    _holdSends = true;
}

void TcpSocketConnection::ReleaseSends() {
    {
        std::lock_guard lock(_queueLock);
        _holdSends = false;
        if (!std::exchange(_sendsHeld, false))
            return;
    }
    WriteBatches(/*fromQueue*/ true);
}

void TcpSocketConnection::WaitUntilWritable() {
    std::lock_guard lock(_connectionLock);
    if (!_socket)
        return;
    _socket->async_wait(
        asio::socket_base::wait_write,
        [self = shared_from_this()](const std::error_code& error) { self->OnWritable(error); });
}

void TcpSocketConnection::OnWritable(const std::error_code& error) {
    // A socket error shows here or in the write that follows; either way it is reported
    // with the send prefix.
    if (error) {
        OnSendFailed(error);
        return;
    }
    WriteBatches();
}

void TcpSocketConnection::OnSendFailed(const std::error_code& error) {
    try {
        CloseOnCompletion(error, 0, "Send Got Socket Error: ");
    } catch (...) {
        CloseOnException("Send Catch Exception: ", std::current_exception());
    }
}

void TcpSocketConnection::ConsumeSent(std::size_t count) {
    std::size_t done = 0;
    while (done < _sendBuffers.size() && count >= _sendBuffers[done].size()) {
        count -= _sendBuffers[done].size();
        ++done;
    }
    _sendBuffers.erase(_sendBuffers.begin(), _sendBuffers.begin() + static_cast<std::ptrdiff_t>(done));
    if (count > 0)
        _sendBuffers.front() += count;
}

TcpSocketConnection::Frame TcpSocketConnection::TakeSpareFrame() {
    std::lock_guard lock(_spareLock);
    if (_spareFrames.empty())
        return {};
    Frame frame = std::move(_spareFrames.back());
    _spareFrames.pop_back();
    _spareBytes -= frame.capacity();
    return frame;
}

void TcpSocketConnection::KeepSpareFrames() {
    {
        std::lock_guard lock(_spareLock);
        for (auto& frame : _sendingFrames) {
            if (!KeepSpareFrameLocked(frame))
                break;
        }
    }
    _sendingFrames.clear();  // the arrays not kept go now
}

void TcpSocketConnection::KeepSpareFrame(Frame frame) {
    std::lock_guard lock(_spareLock);
    KeepSpareFrameLocked(frame);
}

bool TcpSocketConnection::KeepSpareFrameLocked(Frame& frame) {
    if (_spareFrames.size() == MaxSpareFrames || _spareBytes + frame.capacity() > MaxSpareBytes)
        return false;
    _spareBytes += frame.capacity();
    _spareFrames.push_back(std::move(frame));
    return true;
}

bool TcpSocketConnection::TakeNextBatch() {
    KeepSpareFrames();  // the batch is out
    bool closeNow = false;
    {
        std::lock_guard lock(_queueLock);
        if (_sendPackageQueue.empty()) {
            _isSending = false;
            return false;
        }
        // The queued frames up to the next close marker, as one batch: still one send in
        // flight and the frames in Send order, but one write for many small frames.
        while (!_sendPackageQueue.empty() && _sendPackageQueue.front() &&
               _sendingFrames.size() < MaxFramesPerSend) {
            _sendingFrames.push_back(std::move(*_sendPackageQueue.front()));
            _sendPackageQueue.pop_front();
        }
        if (_sendingFrames.empty()) {
            _sendPackageQueue.pop_front();  // the close that Close() queued behind the frames
            closeNow = true;
        }
    }
    if (closeNow) {
        CloseInternal();
        return false;
    }
    for (const auto& frame : _sendingFrames)
        _sendBuffers.emplace_back(asio::buffer(frame));
    return true;
}

// ---------------------------------------------------------------------------------------
// Closing

void TcpSocketConnection::Close() {
    {
        // Taken so that a report being posted right now is posted before Close returns.
        std::lock_guard lock(_reportLock);
        _closedByOwner.store(true, std::memory_order_release);
    }
    {
        std::lock_guard lock(_queueLock);
        if (_sendClosed)
            return;
        _sendClosed = true;
        if (_isSending) {
            _sendPackageQueue.emplace_back(std::nullopt);
            return;
        }
    }
    CloseInternal();
}

bool TcpSocketConnection::CloseInternal() {
    std::lock_guard lock(_connectionLock);
    return CloseInternalLocked();
}

bool TcpSocketConnection::CloseInternalLocked() {
    if (!_socket)
        return false;
    std::error_code ignored;
    _socket->close(ignored);  // pending operations complete with operation_aborted
    _socket.reset();
    _open.store(false, std::memory_order_release);
    std::lock_guard lock(_queueLock);
    _sendPackageQueue.clear();
    _sendClosed = true;
    return true;
}

bool TcpSocketConnection::CloseOnCompletion(const std::error_code& error, std::size_t count,
                                            const char* errorPrefix) {
    const bool peerClosed = error == asio::error::eof || (!error && count == 0);
    if (!error && !peerClosed) {
        // The common case reads the flag instead of taking the connection lock, which the
        // thread of a Send may hold for its write: waiting for it would put this thread to sleep.
        return !_open.load(std::memory_order_acquire);  // closed meanwhile: stop without a report
    }
    {
        std::lock_guard lock(_connectionLock);
        if (!_socket)
            return true;  // closed meanwhile: stop without a report
        CloseInternalLocked();
    }
    if (!peerClosed)
        ReportError(error.value(), errorPrefix + detail::SocketErrorName(error));
    ReportClose();
    return true;
}

void TcpSocketConnection::CloseOnException(const char* prefix, const std::exception_ptr& error) {
    if (!CloseInternal())
        return;
    ReportError(-1, detail::CatchDescription(prefix, error));
    ReportClose();
}

// ---------------------------------------------------------------------------------------
// Reporting

void TcpSocketConnection::Report(std::function<void()> job) {
    if (auto* dispatcher = _syncContext.load(std::memory_order_acquire)) {
        // Under the report lock: once Close has returned, the dispatcher is not touched
        // again and may be destroyed.
        std::lock_guard lock(_reportLock);
        if (Suppressed())
            return;
        dispatcher->Post(std::move(job));
    } else {
        if (Suppressed())
            return;
        job();
    }
}

void TcpSocketConnection::DeliverPackages(const std::vector<std::shared_ptr<INetPackage>>& packages) {
    // Answers the callbacks send go out together once the last packet is delivered.
    struct Hold {
        TcpSocketConnection* connection;
        ~Hold() {
            if (connection)
                connection->ReleaseSends();
        }
    } hold{packages.size() > 1 ? this : nullptr};
    if (hold.connection)
        HoldSends();
    for (const auto& package : packages) {
        if (Suppressed())
            return;
        if (auto callback = _onReceiveCallback.Get())
            callback(package);
    }
}

void TcpSocketConnection::ReportPackages(std::vector<std::shared_ptr<INetPackage>> packages) {
    if (packages.empty())
        return;
    if (_syncContext.load(std::memory_order_acquire) == nullptr) {
        DeliverPackages(packages);  // a callback error here fails the receive path
        return;
    }
    Report([self = shared_from_this(), packages = std::move(packages)] {
        detail::GuardedCall("OnReceiveCallback", [&] { self->DeliverPackages(packages); });
    });
}

void TcpSocketConnection::ReportError(int errorId, std::string description) {
    Report([self = shared_from_this(), errorId, description = std::move(description)] {
        if (self->Suppressed())
            return;
        if (auto callback = self->_onErrorCallback.Get()) {
            detail::GuardedCall("OnErrorCallback", [&] { callback(errorId, description); });
        }
    });
}

void TcpSocketConnection::ReportClose() {
    Report([self = shared_from_this()] {
        if (self->Suppressed())
            return;
        if (auto callback = self->_onCloseCallback.Get())
            detail::GuardedCall("OnCloseCallback", callback);
    });
}

}  // namespace zelk::core
