// SocketClient: the transport-independent part of a client: the current connection, the
// serializer factory and the callbacks, and the handlers that follow the connection's
// reports. TcpSocketClient adds how a connection is made.
//
// Thread affinity: meant to be used from one thread, with a dispatcher for that thread; the
// connection it holds is guarded so that the I/O thread may set it. The destructor
// disconnects; once it has returned, no callback of this client runs any more (without a
// dispatcher, a receive callback already running on the I/O thread may finish).
#pragma once

#include <memory>
#include <mutex>

#include "zelk/core/net/sockets/detail/CallbackSlot.h"
#include "zelk/core/net/sockets/detail/OwnerLink.h"
#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializerFactory.h"
#include "zelk/core/net/sockets/socketclient/ISocketClient.h"
#include "zelk/core/net/sockets/socketconnection/ISocketConnection.h"

namespace zelk::core {

class SocketClient : public ISocketClient {
public:
    ~SocketClient() override;

    void SetOnDisconnectCallback(SocketCloseCallback callback) override;
    void SetOnReceiveCallback(NetPackageCallback callback) override;
    void SetOnErrorCallback(SocketErrorCallback callback) override;

    /// True while a connection is held.
    bool IsConnected() const;
    void Disconnect() override;
    void Send(const INetPackage& package) override;

protected:
    /// Throws ArgumentNullException for a null factory.
    explicit SocketClient(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory);

    /// The client's handle for completions that may outlive it.
    using Link = detail::OwnerLink<SocketClient>;
    /// What completions hold instead of the client.
    const std::shared_ptr<Link>& GetLink() const { return _link; }
    /// Hands a new connection to the client behind `link` if it still lives (see Adopt);
    /// returns whether it did.
    static bool AdoptIfAlive(const std::shared_ptr<Link>& link,
                             const std::shared_ptr<ISocketConnection>& connection,
                             async::Dispatcher* syncContext);
    /// Stops every callback and disconnects; the most derived destructor calls it first.
    void Shutdown();

    std::shared_ptr<INetPackageSerializerFactory> _netPackageSerializerFactory;  ///< Never null.

private:
    /// Takes a new connection: sets its callbacks (the receive callback as it is now),
    /// keeps it and starts it receiving through `syncContext`.
    void Adopt(const std::shared_ptr<ISocketConnection>& connection, async::Dispatcher* syncContext);
    void OnConnectionClosed(const ISocketConnection* connection);
    void OnConnectionError(const ISocketConnection* connection, int errorId, const std::string& description);

    mutable std::mutex _connectionLock;
    std::shared_ptr<ISocketConnection> _connection;
    /// A connection let go after its error report; its close report still follows.
    const ISocketConnection* _failedConnection = nullptr;

    detail::CallbackSlot<void()> _onDisconnectCallback;
    detail::CallbackSlot<void(const std::shared_ptr<INetPackage>&)> _onReceiveCallback;
    detail::CallbackSlot<void(int, const std::string&)> _onErrorCallback;
    std::shared_ptr<Link> _link;
};

}  // namespace zelk::core
