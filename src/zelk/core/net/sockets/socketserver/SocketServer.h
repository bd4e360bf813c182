// SocketServer: the transport-independent part of a server: the serializer factory that
// gives every connection its own serializer, the session factory slot, and the callbacks.
#pragma once

#include <memory>

#include "zelk/core/net/sockets/detail/CallbackSlot.h"
#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializerFactory.h"
#include "zelk/core/net/sockets/netsession/INetSessionFactory.h"
#include "zelk/core/net/sockets/socketserver/ISocketServer.h"

namespace zelk::core {

class SocketServer : public ISocketServer {
public:
    void SetOnAcceptNewConnectionCallback(NewConnectionCallback callback) override {
        _onAcceptNewConnectionCallback.Set(std::move(callback));
    }
    void SetOnErrorCallback(SocketErrorCallback callback) override {
        _onErrorCallback.Set(std::move(callback));
    }

protected:
    /// Throws ArgumentNullException for a null serializer factory.
    SocketServer(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory,
                 std::shared_ptr<INetSessionFactory> netSessionFactory);

    std::shared_ptr<INetPackageSerializerFactory> _netPackageSerializerFactory;  ///< Never null.
    /// Carried for a session layer built on the server; the server itself does not use it.
    std::shared_ptr<INetSessionFactory> _netSessionFactory;
    /// OnAcceptNewConnectionCallback.
    detail::CallbackSlot<void(const std::shared_ptr<ISocketConnection>&)> _onAcceptNewConnectionCallback;
    detail::CallbackSlot<void(int, const std::string&)> _onErrorCallback;  ///< OnErrorCallback.
};

}  // namespace zelk::core
