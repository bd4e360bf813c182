// TcpSocketClient: connects to a TCP server (IPv4, an address or a host name) and carries
// packets over the connection, framed by a serializer from the given factory.
//
//   TcpSocketClient client(serializerFactory, &mainThreadDispatcher);
//   client.SetOnReceiveCallback([](const std::shared_ptr<INetPackage>& p) { ... });
//   client.SetOnDisconnectCallback([] { ... });
//   if (co_await client.ConnectAsync("127.0.0.1", 9000)) client.Send(package);
//
// Thread affinity: use a client from one thread, with a dispatcher for that thread. ConnectAsync
// completes on the I/O thread (an awaiting coroutine resumes on its own dispatcher);
// receive, error and disconnect callbacks run on the dispatcher given here, or on the I/O
// thread without one. Connect failures are logged and give false; no connect timeout is
// applied beyond the platform's.
#pragma once

#include <memory>
#include <string>

#include "async/Dispatcher.h"
#include "zelk/core/net/sockets/socketclient/SocketClient.h"

namespace zelk::core {

class TcpSocketClient final : public SocketClient {
public:
    /// Each connection gets a serializer of `netPackageSerializerFactory` (null throws
    /// ArgumentNullException); `syncContext`, when given, must outlive the client.
    explicit TcpSocketClient(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory,
                             async::Dispatcher* syncContext = nullptr);
    ~TcpSocketClient() override;

    /// Disconnects a current connection first (logging "Socket Has Connected, Now
    /// Disconnecct It"), then connects. Completes with false when the address cannot be
    /// resolved or the connect fails; the callbacks are not called then.
    [[nodiscard]] async::Task<bool> ConnectAsync(std::string ip, int port) override;

private:
    async::Dispatcher* _syncContext;
};

}  // namespace zelk::core
