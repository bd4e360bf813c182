/*
 * Opens an IPv4 listening socket and keeps one accept pending on it, delivering accepted sockets
 * and errors through a dispatcher, or directly on the thread that completes the accept. Listen
 * stores the socket under a new epoch and starts the loop: StartAccept arms one accept, OnAccepted
 * arms the next and then reports. The epoch travels with completions and posted jobs, so that work
 * begun for a closed socket can be told apart. Handlers reach the listener through the shared
 * link, which the destructor detaches before closing.
 */
#include "zelk/core/net/sockets/socketlistener/TcpSocketListener.h"

#include <fmt/format.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/sockets/detail/CatchDescription.h"
#include "zelk/core/net/sockets/detail/GuardedCall.h"
#include "zelk/core/net/sockets/detail/IoService.h"
#include "zelk/core/net/sockets/detail/SocketErrorName.h"

namespace zelk::core {

using asio::ip::tcp;

TcpSocketListener::TcpSocketListener(async::Dispatcher* syncContext)
    : _syncContext(syncContext), _link(std::make_shared<Link>(this)) {}

TcpSocketListener::~TcpSocketListener() {
    // Detach comes while all members are still intact, since handlers in flight hold the link and
    // do not keep the listener alive.
    _link->Detach();
    Close();
}

bool TcpSocketListener::IsListening() const {
    std::lock_guard lock(_listenerLock);
    return _socket.has_value();
}

int TcpSocketListener::LocalPort() const {
    std::lock_guard lock(_listenerLock);
    if (!_socket)
        return 0;
    std::error_code error;
    const auto local = _socket->local_endpoint(error);
    return error ? 0 : local.port();
}

bool TcpSocketListener::Listen(const std::string& listenIp, int port, int backlog) {
    if (IsListening()) {
        Log::Warning("Socket Has Listen, Now Close It");
        // Closing before the new bind frees the port for use here; if a later step fails, the old
        // socket is already gone and nothing is listening.
        Close();
    }
    tcp::acceptor acceptor(detail::IoService::Context());
    std::error_code openError;
    acceptor.open(tcp::v4(), openError);
    if (openError) {
        Log::Error("Create Socket Failed!");
        return false;
    }
    try {
        // Checked before the cast below, which would wrap: 65536 would become 0 and bind a port
        // the system picks.
        if (port < 0 || port > 65535)
            throw ArgumentOutOfRangeException("port must be 0 to 65535");
        const auto address = asio::ip::make_address_v4(listenIp);
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(tcp::endpoint(address, static_cast<unsigned short>(port)));
        acceptor.listen(backlog);
        const auto bound = acceptor.local_endpoint().port();
        std::uint64_t epoch;
        {
            // The lock ends with this block because StartAccept takes the same non-recursive
            // mutex.
            std::lock_guard lock(_listenerLock);
            _socket.emplace(std::move(acceptor));
            epoch = ++_epoch;
        }
        Log::Info(fmt::format("Listen {}:{} Succ", listenIp, bound));
        StartAccept(epoch);
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        return false;
    }
}

void TcpSocketListener::Close() {
    std::lock_guard lock(_listenerLock);
    if (!_socket)
        return;
    Log::Info("Close Accept");
    std::error_code ignored;
    _socket->close(ignored);
    _socket.reset();
    // With the first Listen at epoch 1, this makes it 2 and the next Listen 3, so a late
    // completion carrying 1 matches neither.
    ++_epoch;
}

bool TcpSocketListener::IsCurrent(std::uint64_t epoch) const {
    std::lock_guard lock(_listenerLock);
    return _socket && epoch == _epoch;
}

void TcpSocketListener::StartAccept(std::uint64_t epoch) {
    std::lock_guard lock(_listenerLock);
    if (!_socket || epoch != _epoch)
        return;
    _socket->async_accept([link = _link, epoch](const std::error_code& error, tcp::socket socket) {
        link->Run([&](TcpSocketListener& listener) { listener.OnAccepted(epoch, error, std::move(socket)); });
    });
}

void TcpSocketListener::OnAccepted(std::uint64_t epoch, const std::error_code& error, tcp::socket socket) {
    try {
        // Comes before the error check because Close makes the pending accept complete with an
        // error, which must not be reported.
        if (!IsCurrent(epoch))
            return;  // closed meanwhile: stop without a report
        // Throwing skips StartAccept, so accepting ends here while the socket stays open and
        // IsListening still returns true.
        if (error)
            throw IOException("Accept failed: " + detail::SocketErrorName(error) + ": " + error.message());
        StartAccept(epoch);  // before the report, which may close or destroy this listener
        ReportAccept(epoch, std::move(socket));
    } catch (...) {
        ReportError(epoch, -1,
                    detail::CatchDescription("Accept Catch Exception: ", std::current_exception()));
    }
}

void TcpSocketListener::PostIfCurrent(std::uint64_t epoch, std::function<void()> job) {
    // Under the listener lock: once Close has returned, the dispatcher is not touched again.
    std::lock_guard lock(_listenerLock);
    // Post must only queue the job: run inside this call, it would lock the same mutex again in
    // IsCurrent.
    if (_socket && epoch == _epoch)
        _syncContext->Post(std::move(job));
}

void TcpSocketListener::InvokeAccept(tcp::socket socket) {
    if (auto callback = _onAcceptCallback.Get()) {
        detail::GuardedCall("OnAcceptCallback", [&] { callback(std::move(socket)); });
    }
}

void TcpSocketListener::InvokeError(int errorId, const std::string& description) {
    if (auto callback = _onErrorCallback.Get()) {
        detail::GuardedCall("OnErrorCallback", [&] { callback(errorId, description); });
    }
}

void TcpSocketListener::ReportAccept(std::uint64_t epoch, tcp::socket socket) {
    if (_syncContext == nullptr) {
        InvokeAccept(std::move(socket));
        return;
    }
    // A dispatcher job must be copyable; the socket travels in a shared holder, and is
    // closed with it when the job is dropped.
    auto held = std::make_shared<tcp::socket>(std::move(socket));
    PostIfCurrent(epoch, [link = _link, epoch, held] {
        link->Run([&](TcpSocketListener& listener) {
            // Close may have run between the post and this job; the socket then stays in the
            // holder and closes with it.
            if (listener.IsCurrent(epoch))
                listener.InvokeAccept(std::move(*held));
        });
    });
}

void TcpSocketListener::ReportError(std::uint64_t epoch, int errorId, std::string description) {
    if (_syncContext == nullptr) {
        InvokeError(errorId, description);
        return;
    }
    PostIfCurrent(epoch, [link = _link, epoch, errorId, description = std::move(description)] {
        link->Run([&](TcpSocketListener& listener) {
            if (listener.IsCurrent(epoch))
                listener.InvokeError(errorId, description);
        });
    });
}

}  // namespace zelk::core
