/*
 * Keeps one checked group of settings and builds a new serializer from it on each call. The
 * serializers share the packet factory, while each has its own receive state.
 */
#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializerFactory.h"

namespace zelk::core {

DefaultNetPackageSerializerFactory::DefaultNetPackageSerializerFactory(
    std::shared_ptr<INetPackageFactory> netPackageFactory, int bodyLengthValueSize, std::int32_t maxBodySize)
    : _netPackageFactory(std::move(netPackageFactory)),
      _bodyLengthValueSize(bodyLengthValueSize),
      _maxBodySize(maxBodySize) {
    // Bad settings fail here, before any serializer is asked for.
    DefaultNetPackageSerializer::ValidateSettings(_netPackageFactory.get(), bodyLengthValueSize, maxBodySize);
}

std::unique_ptr<INetPackageSerializer> DefaultNetPackageSerializerFactory::CreateNetPackageSerializer() {
    return std::make_unique<DefaultNetPackageSerializer>(_netPackageFactory, _bodyLengthValueSize,
                                                         _maxBodySize);
}

}  // namespace zelk::core
