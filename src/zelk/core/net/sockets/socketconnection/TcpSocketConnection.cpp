#include "zelk/core/net/sockets/socketconnection/TcpSocketConnection.h"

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
        ReportPackages(direct ? _netPackageSerializer->CommitReceived(count)
                              : _netPackageSerializer->Deserialize({_receiveBuffer.data(), count}));
        StartReceive();
    } catch (...) {
        CloseOnException("Receive Catch Exception: ", std::current_exception());
    }
}

// ---------------------------------------------------------------------------------------
// Sending

void TcpSocketConnection::Send(const INetPackage& package) {
    Frame frame = TakeSpareFrame();
    _netPackageSerializer->SerializeInto(package, frame);
    {
        std::lock_guard lock(_queueLock);
        if (_sendClosed)
            return;
        if (_isSending || _holdSends) {
            _sendPackageQueue.emplace_back(std::move(frame));
            if (!_isSending)
                _isSending = _sendsHeld = true;  // the send path starts when the hold ends
            return;
        }
        _isSending = true;
        // Owning _isSending makes this thread the send path: no send is in flight, so
        // nothing else touches the batch.
        _sendingFrames.push_back(std::move(frame));
        _sendBuffers.emplace_back(asio::buffer(_sendingFrames.back()));
    }
    if (detail::IoService::IsIoThread()) {
        WriteBatches();  // no completion to wait for: the socket takes the frame now or says it is full
    } else {
        // Another thread starts an asynchronous send (asio writes at once when it can);
        // frames sent until it completes queue and leave together from the I/O thread.
        StartAsyncSend();
    }
}

void TcpSocketConnection::StartAsyncSend() {
    std::lock_guard lock(_connectionLock);
    if (!_socket)
        return;
    _socket->async_write_some(_sendBuffers,
                              [self = shared_from_this()](const std::error_code& error, std::size_t count) {
                                  self->OnSent(error, count);
                              });
}

void TcpSocketConnection::OnSent(const std::error_code& error, std::size_t count) {
    try {
        if (CloseOnCompletion(error, count, "Send Got Socket Error: "))
            return;
        ConsumeSent(count);
        if (!_sendBuffers.empty()) {
            WaitUntilWritable();
            return;
        }
    } catch (...) {
        CloseOnException("Send Catch Exception: ", std::current_exception());
        return;
    }
    WriteBatches(true);
}

void TcpSocketConnection::WriteBatches(bool fromQueue) {
    try {
        if (fromQueue && !TakeNextBatch())
            return;
        for (;;) {
            std::error_code error;
            std::size_t count = 0;
            {
                std::lock_guard lock(_connectionLock);
                if (!_socket)
                    return;
                count = _socket->write_some(_sendBuffers, error);  // non-blocking: never waits
                if (error == asio::error::would_block) {
                    error.clear();
                    count = 0;
                } else if (error || count == 0) {
                    // Reported from the I/O thread, as a failed asynchronous send would be.
                    asio::post(_socket->get_executor(),
                               [self = shared_from_this(), error] { self->OnSendFailed(error); });
                    return;
                }
            }
            ConsumeSent(count);
            if (!_sendBuffers.empty()) {
                WaitUntilWritable();  // the socket is full: the rest goes once it has room
                return;
            }
            if (!TakeNextBatch())
                return;
        }
    } catch (...) {
        // Off the I/O thread this is the caller's Send; the report still comes from the I/O thread.
        asio::post(detail::IoService::Context(),
                   [self = shared_from_this(), error = std::current_exception()] {
                       self->CloseOnException("Send Catch Exception: ", error);
                   });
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
            if (_spareFrames.size() == MaxSpareFrames || _spareBytes + frame.capacity() > MaxSpareBytes)
                break;
            _spareBytes += frame.capacity();
            _spareFrames.push_back(std::move(frame));
        }
    }
    _sendingFrames.clear();  // the arrays not kept go now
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
    std::lock_guard lock(_queueLock);
    _sendPackageQueue.clear();
    _sendClosed = true;
    return true;
}

bool TcpSocketConnection::CloseOnCompletion(const std::error_code& error, std::size_t count,
                                            const char* errorPrefix) {
    const bool peerClosed = error == asio::error::eof || (!error && count == 0);
    {
        std::lock_guard lock(_connectionLock);
        if (!_socket)
            return true;  // closed meanwhile: stop without a report
        if (!error && !peerClosed)
            return false;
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
