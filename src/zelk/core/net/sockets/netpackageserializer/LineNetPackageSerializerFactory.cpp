/*
 * Keeps one packet factory and one line limit, checks both once on construction, and gives each
 * call a serializer of its own, because a serializer buffers the unfinished line of its byte
 * stream.
 */
#include "zelk/core/net/sockets/netpackageserializer/LineNetPackageSerializerFactory.h"

namespace zelk::core {

LineNetPackageSerializerFactory::LineNetPackageSerializerFactory(
    std::shared_ptr<INetPackageFactory> netPackageFactory, std::int32_t maxLineSize)
    : _netPackageFactory(std::move(netPackageFactory)), _maxLineSize(maxLineSize) {
    LineNetPackageSerializer::ValidateSettings(_netPackageFactory.get(), maxLineSize);
}

std::unique_ptr<INetPackageSerializer> LineNetPackageSerializerFactory::CreateNetPackageSerializer() {
    return std::make_unique<LineNetPackageSerializer>(_netPackageFactory, _maxLineSize);
}

}  // namespace zelk::core
