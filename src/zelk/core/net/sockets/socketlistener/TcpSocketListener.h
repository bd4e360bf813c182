// TcpSocketListener: listens on an IPv4 address and accepts TCP connections, handing each
// accepted socket to OnAcceptCallback. Listen again after Close, or while listening (the
// old socket is closed first, with the warning "Socket Has Listen, Now Close It").
//
//   TcpSocketListener listener(&mainThreadDispatcher);
//   listener.SetOnAcceptCallback([](asio::ip::tcp::socket s) { ... });
//   if (!listener.Listen("127.0.0.1", 0, 16)) return;   // port 0: the system picks one
//   int port = listener.LocalPort();
//
// Thread affinity: Listen and Close from one thread. Accept and error callbacks run on the
// dispatcher given here, or on the I/O thread without one. Once Close (or the destructor)
// has returned, nothing more is posted to the dispatcher and no accept of the closed
// socket is reported on its thread; an accepted socket still waiting there is closed
// instead. Without a dispatcher, a callback already running may finish. An accept error ends accepting (error
// -1, "Accept Catch Exception: ...") until the next Listen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "async/Dispatcher.h"
#include "zelk/core/net/sockets/detail/OwnerLink.h"
#include "zelk/core/net/sockets/socketlistener/SocketListener.h"

namespace zelk::core {

class TcpSocketListener final : public SocketListener {
public:
    /// Not listening yet. `syncContext`, when given, must outlive the listener.
    explicit TcpSocketListener(async::Dispatcher* syncContext = nullptr);
    ~TcpSocketListener() override;

    /// Binds (address reuse on), listens with `backlog`, logs "Listen {ip}:{port} Succ" and
    /// starts accepting. False, with the failure logged, for an address that is not IPv4
    /// text, a port in use or out of range, or a socket that cannot be created.
    [[nodiscard]] bool Listen(const std::string& listenIp, int port, int backlog) override;
    void Close() override;

    /// True from a successful Listen until Close; an accept error stops accepting but
    /// leaves the socket bound, so this stays true.
    bool IsListening() const;
    /// The bound port while listening (the system's choice for port 0), else 0.
    int LocalPort() const;

private:
    using Link = detail::OwnerLink<TcpSocketListener>;

    void StartAccept(std::uint64_t epoch);
    void OnAccepted(std::uint64_t epoch, const std::error_code& error, asio::ip::tcp::socket socket);
    bool IsCurrent(std::uint64_t epoch) const;
    void ReportAccept(std::uint64_t epoch, asio::ip::tcp::socket socket);
    void ReportError(std::uint64_t epoch, int errorId, std::string description);
    void PostIfCurrent(std::uint64_t epoch, std::function<void()> job);
    void InvokeAccept(asio::ip::tcp::socket socket);
    void InvokeError(int errorId, const std::string& description);

    // Listener lock: guards the listening socket while an accept completes and while closing.
    mutable std::mutex _listenerLock;
    std::optional<asio::ip::tcp::acceptor> _socket;
    /// Counts listening sockets, so that completions of a closed one are told apart from
    /// those of the socket a later Listen opened.
    std::uint64_t _epoch = 0;
    async::Dispatcher* _syncContext;
    std::shared_ptr<Link> _link;
};

}  // namespace zelk::core
