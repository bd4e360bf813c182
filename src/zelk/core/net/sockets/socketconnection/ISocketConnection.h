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
    /// The peer's port.
    virtual int RemotePort() const = 0;

    /// Each packet received, in order. The setters take effect for the next report; a
    /// callback may replace or clear its own slot while it runs; an empty one is not called.
    virtual void SetOnReceiveCallback(NetPackageCallback callback) = 0;
    /// The connection ended: the peer closed it, or after an error report. Reported once,
    /// and not for the owner's own Close.
    virtual void SetOnCloseCallback(SocketCloseCallback callback) = 0;
    /// A socket error (its code) or a caught exception (-1), such as a malformed frame; the
    /// connection is closed by then and the close report follows.
    virtual void SetOnErrorCallback(SocketErrorCallback callback) = 0;

    /// Starts receiving; callbacks go through `syncContext` (none: the I/O thread).
    virtual void BeginReceive(async::Dispatcher* syncContext = nullptr) = 0;
    /// Frames `package` at once and sends it after the frames sent before it.
    virtual void Send(const INetPackage& package) = 0;
    /// Closes once the frames already queued have been sent.
    virtual void Close() = 0;
};

}  // namespace zelk::core
