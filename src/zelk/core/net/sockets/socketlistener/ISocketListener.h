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

    virtual void SetOnAcceptCallback(SocketAcceptCallback callback) = 0;
    virtual void SetOnErrorCallback(SocketErrorCallback callback) = 0;

    /// Listens on `listenIp`:`port` and starts accepting; false when that fails (logged).
    [[nodiscard]] virtual bool Listen(const std::string& listenIp, int port, int backlog) = 0;
    /// Stops accepting and releases the listening socket.
    virtual void Close() = 0;
};

}  // namespace zelk::core
