// SocketConnection: the transport-independent part of a connection: its own serializer,
// the peer's end point and the three callback slots. TcpSocketConnection is the one
// transport.
#pragma once

#include <memory>
#include <string>

#include "zelk/core/net/sockets/detail/CallbackSlot.h"
#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializer.h"
#include "zelk/core/net/sockets/socketconnection/ISocketConnection.h"

namespace zelk::core {

class SocketConnection : public ISocketConnection {
public:
    const std::string& RemoteIp() const override { return _remoteIp; }
    int RemotePort() const override { return _remotePort; }

    void SetOnReceiveCallback(NetPackageCallback callback) override {
        _onReceiveCallback.Set(std::move(callback));
    }
    void SetOnCloseCallback(SocketCloseCallback callback) override {
        _onCloseCallback.Set(std::move(callback));
    }
    void SetOnErrorCallback(SocketErrorCallback callback) override {
        _onErrorCallback.Set(std::move(callback));
    }

protected:
    /// Throws ArgumentNullException for a null serializer.
    explicit SocketConnection(std::unique_ptr<INetPackageSerializer> netPackageSerializer);

    std::unique_ptr<INetPackageSerializer> _netPackageSerializer;  ///< This connection's own; never null.
    std::string _remoteIp;  ///< Set by the transport when the connection is made.
    int _remotePort = 0;    ///< Likewise.
    /// OnReceiveCallback.
    detail::CallbackSlot<void(const std::shared_ptr<INetPackage>&)> _onReceiveCallback;
    detail::CallbackSlot<void()> _onCloseCallback;                         ///< OnCloseCallback.
    detail::CallbackSlot<void(int, const std::string&)> _onErrorCallback;  ///< OnErrorCallback.
};

}  // namespace zelk::core
