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

    virtual void SetOnAcceptNewConnectionCallback(NewConnectionCallback callback) = 0;
    virtual void SetOnErrorCallback(SocketErrorCallback callback) = 0;

    [[nodiscard]] virtual bool Start(const std::string& listenIp, int port, int backlog) = 0;
    virtual void Stop() = 0;
};

}  // namespace zelk::core
