// ISocketConnection: one established connection carrying packets. The owner sets the
// callbacks, then calls BeginReceive; packets, errors and the end of the connection are
// reported through the callbacks, on the dispatcher given to BeginReceive if any.
#pragma once

#include <string>

#include "async/Dispatcher.h"
#include "zelk/core/net/sockets/SocketCallbacks.h"

namespace zelk::core {

class ISocketConnection {
public:
    virtual ~ISocketConnection() = default;

    /// The peer's address in its standard text form, and its port.
    virtual const std::string& RemoteIp() const = 0;
    virtual int RemotePort() const = 0;

    virtual void SetOnReceiveCallback(NetPackageCallback callback) = 0;
    virtual void SetOnCloseCallback(SocketCloseCallback callback) = 0;
    virtual void SetOnErrorCallback(SocketErrorCallback callback) = 0;

    /// Starts receiving; callbacks go through `syncContext` (none: the I/O thread).
    virtual void BeginReceive(async::Dispatcher* syncContext = nullptr) = 0;
    /// Frames `package` at once and sends it after the frames sent before it.
    virtual void Send(const INetPackage& package) = 0;
    /// Closes once the frames already queued have been sent.
    virtual void Close() = 0;
};

}  // namespace zelk::core
