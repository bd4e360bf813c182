/*
 * Takes ownership of the connection's serializer and rejects a null one, so transports can use it
 * without a check.
 */
#include "zelk/core/net/sockets/socketconnection/SocketConnection.h"

#include "zelk/core/base/Exception.h"

namespace zelk::core {

SocketConnection::SocketConnection(std::unique_ptr<INetPackageSerializer> netPackageSerializer)
    : _netPackageSerializer(std::move(netPackageSerializer)) {
    if (!_netPackageSerializer)
        throw ArgumentNullException("netPackageSerializer");
}

}  // namespace zelk::core
