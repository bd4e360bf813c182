/*
 * Turns accepted sockets into packet connections by wiring an owned TCP listener to the server's
 * callbacks. Start and Stop pass straight to the listener; each accepted socket comes back through
 * OnAccept, gets a serializer from the factory and goes to the connection callback, while accept
 * failures go to the error callback.
 */
#include "zelk/core/net/sockets/socketserver/TcpSocketServer.h"

#include "zelk/core/net/sockets/socketconnection/TcpSocketConnection.h"

namespace zelk::core {

TcpSocketServer::TcpSocketServer(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory,
                                 async::Dispatcher* syncContext,
                                 std::shared_ptr<INetSessionFactory> netSessionFactory)
    : SocketServer(std::move(netPackageSerializerFactory), std::move(netSessionFactory)),
      _listener(std::make_unique<TcpSocketListener>(syncContext)) {
    // The listener is released first in the destructor, so its callbacks never see a
    // server that is being torn down.
    _listener->SetOnAcceptCallback([this](asio::ip::tcp::socket socket) { OnAccept(std::move(socket)); });
    _listener->SetOnErrorCallback(
        [this](int errorId, const std::string& description) { OnListenerError(errorId, description); });
}

TcpSocketServer::~TcpSocketServer() {
    // The callback slots and the serializer factory live in the base class, so they outlast this
    // reset.
    _listener.reset();
}

bool TcpSocketServer::Start(const std::string& listenIp, int port, int backlog) {
    return _listener->Listen(listenIp, port, backlog);
}

void TcpSocketServer::Stop() {
    _listener->Close();
}

void TcpSocketServer::OnAccept(asio::ip::tcp::socket socket) {
    auto connection = TcpSocketConnection::Create(std::move(socket),
                                                  _netPackageSerializerFactory->CreateNetPackageSerializer());
    // The server keeps no reference, so without a callback the connection is dropped here, and
    // Stop leaves those handed out open.
    if (auto callback = _onAcceptNewConnectionCallback.Get())
        callback(connection);
}

void TcpSocketServer::OnListenerError(int errorId, const std::string& description) {
    if (auto callback = _onErrorCallback.Get())
        callback(errorId, description);
}

}  // namespace zelk::core
