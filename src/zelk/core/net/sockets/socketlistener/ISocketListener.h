// ISocketListener: accepts incoming TCP connections and hands over each accepted socket.
#pragma once

#include <functional>
#include <string>

#include <asio/ip/tcp.hpp>

#include "zelk/core/net/sockets/SocketCallbacks.h"

namespace zelk::core {

/// One accepted, connected socket; dropping it closes it.
using SocketAcceptCallback = std::function<void(asio::ip::tcp::socket socket)>;

class ISocketListener {
public:
    virtual ~ISocketListener() = default;

    /// Each accepted socket. Without a callback the socket is closed. A callback may
    /// replace or clear its own slot while it runs.
    virtual void SetOnAcceptCallback(SocketAcceptCallback callback) = 0;
    /// An accept that failed (-1 and the description); accepting stops until the next Listen.
    virtual void SetOnErrorCallback(SocketErrorCallback callback) = 0;

    /// Listens on `listenIp`:`port` and starts accepting; false when that fails (logged).
    [[nodiscard]] virtual bool Listen(const std::string& listenIp, int port, int backlog) = 0;
    /// Stops accepting and releases the listening socket.
    virtual void Close() = 0;
};

}  // namespace zelk::core
