// DefaultNetPackageSerializerFactory: makes length-prefixed serializers with one setting of
// W (2 or 4) and of the largest accepted body. Safe from any thread.
//
//   auto factory = std::make_shared<DefaultNetPackageSerializerFactory>(
//       std::make_shared<DefaultZelkNetPackageFactory>(), 4);
//   TcpSocketClient client(factory, &mainThreadDispatcher);
#pragma once

#include <cstdint>
#include <memory>

#include "zelk/core/net/sockets/netpackage/INetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializer.h"
#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializerFactory.h"

namespace zelk::core {

class DefaultNetPackageSerializerFactory final : public INetPackageSerializerFactory {
public:
    /// Throws as the DefaultNetPackageSerializer constructor, among them "Invalid
    /// bodyLengthValueSize, need 2 or 4".
    DefaultNetPackageSerializerFactory(
        std::shared_ptr<INetPackageFactory> netPackageFactory, int bodyLengthValueSize,
        std::int32_t maxBodySize = DefaultNetPackageSerializer::DefaultMaxBodySize);

    std::unique_ptr<INetPackageSerializer> CreateNetPackageSerializer() override;

private:
    std::shared_ptr<INetPackageFactory> _netPackageFactory;
    int _bodyLengthValueSize;
    std::int32_t _maxBodySize;
};

}  // namespace zelk::core
