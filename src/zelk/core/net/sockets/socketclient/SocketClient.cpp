/*
 * Holds at most one connection and swaps it in and out under a lock; closing, sending and the
 * user's callbacks run after the lock is released. A transport hands over a new connection through
 * AdoptIfAlive, and that connection's close and error reports come back through the same link, so
 * neither path needs the client to be alive. Each report carries its connection's address, which
 * the handlers compare with the current and the failed one to drop stale reports.
 */
#include "zelk/core/net/sockets/socketclient/SocketClient.h"

#include <utility>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

SocketClient::SocketClient(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory)
    : _netPackageSerializerFactory(std::move(netPackageSerializerFactory)),
      _link(std::make_shared<Link>(this)) {
    if (!_netPackageSerializerFactory)
        throw ArgumentNullException("netPackageSerializerFactory");
}

SocketClient::~SocketClient() {
    Shutdown();
}

void SocketClient::Shutdown() {
    // Detached first, so that no report enters the client while Disconnect lets the connection go.
    // For a TcpSocketClient this runs twice, from both destructors; the second Disconnect finds no
    // connection.
    _link->Detach();
    Disconnect();
}

void SocketClient::SetOnDisconnectCallback(SocketCloseCallback callback) {
    _onDisconnectCallback.Set(std::move(callback));
}
void SocketClient::SetOnReceiveCallback(NetPackageCallback callback) {
    _onReceiveCallback.Set(std::move(callback));
}
void SocketClient::SetOnErrorCallback(SocketErrorCallback callback) {
    _onErrorCallback.Set(std::move(callback));
}

bool SocketClient::IsConnected() const {
    std::lock_guard lock(_connectionLock);
    return _connection != nullptr;
}

void SocketClient::Disconnect() {
    std::shared_ptr<ISocketConnection> connection;
    {
        std::lock_guard lock(_connectionLock);
        // Emptying the slot under the lock means that of two racing calls only one gets the
        // connection to close.
        connection = std::exchange(_connection, nullptr);
    }
    if (connection)
        connection->Close();  // a local close: its reports are dropped
}

void SocketClient::Send(const INetPackage& package) {
    std::shared_ptr<ISocketConnection> connection;
    {
        std::lock_guard lock(_connectionLock);
        // The copy keeps the connection alive through Send even if another thread replaces or
        // drops it meanwhile.
        connection = _connection;
    }
    if (connection)
        connection->Send(package);
}

bool SocketClient::AdoptIfAlive(const std::shared_ptr<Link>& link,
                                const std::shared_ptr<ISocketConnection>& connection,
                                async::Dispatcher* syncContext) {
    return link->Run([&](SocketClient& client) { client.Adopt(connection, syncContext); });
}

void SocketClient::Adopt(const std::shared_ptr<ISocketConnection>& connection,
                         async::Dispatcher* syncContext) {
    // Used only for comparison, never dereferenced. Capturing the shared_ptr instead would make
    // the connection own a callback that owns the connection.
    const ISocketConnection* raw = connection.get();
    connection->SetOnCloseCallback(
        [link = _link, raw] { link->Run([raw](SocketClient& client) { client.OnConnectionClosed(raw); }); });
    connection->SetOnErrorCallback([link = _link, raw](int errorId, const std::string& description) {
        link->Run([&](SocketClient& client) { client.OnConnectionError(raw, errorId, description); });
    });
    connection->SetOnReceiveCallback(_onReceiveCallback.Get());
    std::shared_ptr<ISocketConnection> previous;
    {
        std::lock_guard lock(_connectionLock);
        previous = std::exchange(_connection, connection);
    }
    if (previous)
        previous->Close();  // two connects overlapped: the later one wins
    // Last, once the callbacks are set and the connection is stored: a close reported before that
    // would not match _connection and would be dropped.
    connection->BeginReceive(syncContext);
}

// The handlers identify the reporting connection: a report from a connection this client
// has already replaced or let go must not forget the current one.

void SocketClient::OnConnectionClosed(const ISocketConnection* connection) {
    {
        std::lock_guard lock(_connectionLock);
        // A plain close by the peer matches here. After an error, OnConnectionError has already
        // moved the address to _failedConnection, so the close takes the second branch and is
        // still reported.
        if (_connection.get() == connection) {
            _connection.reset();
        } else if (_failedConnection == connection) {
            _failedConnection = nullptr;
        } else {
            return;
        }
    }
    if (auto callback = _onDisconnectCallback.Get())
        callback();  // last: it may destroy this client
}

void SocketClient::OnConnectionError(const ISocketConnection* connection, int errorId,
                                     const std::string& description) {
    {
        std::lock_guard lock(_connectionLock);
        if (_connection.get() != connection)
            return;
        // The connection closed itself before reporting; it is only let go here, so that
        // its close report still reaches OnDisconnectCallback.
        _connection.reset();
        _failedConnection = connection;
    }
    if (auto callback = _onErrorCallback.Get())
        callback(errorId, description);  // last, as above
}

}  // namespace zelk::core
