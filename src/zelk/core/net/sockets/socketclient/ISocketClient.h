// ISocketClient: a client that connects to a server and carries packets over one
// connection at a time. Each class says which thread runs its callbacks.
#pragma once

#include <string>

#include "async/Task.h"
#include "zelk/core/net/sockets/SocketCallbacks.h"
#include "zelk/core/net/sockets/netpackage/INetPackage.h"

namespace zelk::core {

class ISocketClient {
public:
    virtual ~ISocketClient() = default;

    /// The connection ended from the peer's side or through an error (not after Disconnect).
    virtual void SetOnDisconnectCallback(SocketCloseCallback callback) = 0;
    /// Packets of the connections made after this call.
    virtual void SetOnReceiveCallback(NetPackageCallback callback) = 0;
    /// A connection failed (socket error, or -1 for a caught exception); the disconnect
    /// report follows. Replacing a callback is safe while it runs; an empty one is not called.
    virtual void SetOnErrorCallback(SocketErrorCallback callback) = 0;

    /// Connects to `ip` (an address or a host name) and `port`; true once connected.
    [[nodiscard]] virtual async::Task<bool> ConnectAsync(std::string ip, int port) = 0;
    /// Closes the connection after its queued frames and forgets it.
    virtual void Disconnect() = 0;
    /// Sends through the connection; dropped when there is none.
    virtual void Send(const INetPackage& package) = 0;
};

}  // namespace zelk::core
