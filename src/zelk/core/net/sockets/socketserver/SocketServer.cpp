/*
 * Takes over the two factories a server is built with and refuses a null serializer factory.
 */
#include "zelk/core/net/sockets/socketserver/SocketServer.h"

#include "zelk/core/base/Exception.h"

namespace zelk::core {

SocketServer::SocketServer(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory,
                           std::shared_ptr<INetSessionFactory> netSessionFactory)
    : _netPackageSerializerFactory(std::move(netPackageSerializerFactory)),
      _netSessionFactory(std::move(netSessionFactory)) {
    // Tests the member, since the parameter has been moved from and is null here whatever was
    // passed.
    if (!_netPackageSerializerFactory)
        throw ArgumentNullException("netPackageSerializerFactory");
}

}  // namespace zelk::core
