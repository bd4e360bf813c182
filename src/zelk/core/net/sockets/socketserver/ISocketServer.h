// ISocketServer: accepts peers and hands each one over as a packet connection.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "zelk/core/net/sockets/SocketCallbacks.h"
#include "zelk/core/net/sockets/socketconnection/ISocketConnection.h"

namespace zelk::core {

/// A new connection, not yet receiving: the receiver sets its callbacks and calls
/// BeginReceive. It belongs to the receiver.
using NewConnectionCallback = std::function<void(const std::shared_ptr<ISocketConnection>& connection)>;

class ISocketServer {
public:
    virtual ~ISocketServer() = default;

    /// Each new connection. Without a callback the connection is dropped, which closes it.
    virtual void SetOnAcceptNewConnectionCallback(NewConnectionCallback callback) = 0;
    /// An accept that failed (-1 and the description); accepting stops until the next Start.
    virtual void SetOnErrorCallback(SocketErrorCallback callback) = 0;

    /// Listens on `listenIp`:`port` with `backlog` and starts accepting; false (logged)
    /// when that fails.
    [[nodiscard]] virtual bool Start(const std::string& listenIp, int port, int backlog) = 0;
    /// Stops accepting; connections already handed out stay open.
    virtual void Stop() = 0;
};

}  // namespace zelk::core
