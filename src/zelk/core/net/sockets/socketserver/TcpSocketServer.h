// TcpSocketServer: a TCP listener that turns each accepted peer into a TcpSocketConnection
// with its own serializer and hands it to OnAcceptNewConnectionCallback, not yet receiving.
//
//   TcpSocketServer server(serializerFactory, &mainThreadDispatcher);
//   server.SetOnAcceptNewConnectionCallback([&](const std::shared_ptr<ISocketConnection>& c) {
//       c->SetOnReceiveCallback([raw = c.get()](const auto& p) { raw->Send(*p); });  // echo
//       c->BeginReceive(&mainThreadDispatcher);
//       sessions.push_back(c);
//   });
//   if (!server.Start("0.0.0.0", 9000, 128)) ...
//
// Thread affinity: Start and Stop from one thread. The callbacks run on the dispatcher given here,
// or on the I/O thread without one. Connections handed out outlive the server; Stop only
// stops accepting.
#pragma once

#include <memory>
#include <string>

#include "async/Dispatcher.h"
#include "zelk/core/net/sockets/socketlistener/TcpSocketListener.h"
#include "zelk/core/net/sockets/socketserver/SocketServer.h"

namespace zelk::core {

class TcpSocketServer final : public SocketServer {
public:
    /// Each connection gets a serializer of `netPackageSerializerFactory` (null throws
    /// ArgumentNullException); `syncContext`, when given, must outlive the server.
    /// `netSessionFactory` is kept for a session layer; the server does not use it.
    explicit TcpSocketServer(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory,
                             async::Dispatcher* syncContext = nullptr,
                             std::shared_ptr<INetSessionFactory> netSessionFactory = nullptr);
    ~TcpSocketServer() override;

    /// The listener's Listen.
    [[nodiscard]] bool Start(const std::string& listenIp, int port, int backlog) override;
    /// The listener's Close.
    void Stop() override;

    /// The bound port while started, else 0.
    int LocalPort() const { return _listener->LocalPort(); }

private:
    void OnAccept(asio::ip::tcp::socket socket);
    void OnListenerError(int errorId, const std::string& description);

    std::unique_ptr<TcpSocketListener> _listener;
};

}  // namespace zelk::core
