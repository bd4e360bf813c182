// LineNetPackageSerializerFactory: makes newline-terminated serializers with one packet
// factory and one line-length limit. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "zelk/core/net/sockets/netpackage/INetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializerFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/LineNetPackageSerializer.h"

namespace zelk::core {

class LineNetPackageSerializerFactory final : public INetPackageSerializerFactory {
public:
    /// Checks the arguments as the serializer's constructor does, so a bad setting fails here
    /// and not at the first connection.
    explicit LineNetPackageSerializerFactory(
        std::shared_ptr<INetPackageFactory> netPackageFactory,
        std::int32_t maxLineSize = LineNetPackageSerializer::DefaultMaxLineSize);

    std::unique_ptr<INetPackageSerializer> CreateNetPackageSerializer() override;

private:
    std::shared_ptr<INetPackageFactory> _netPackageFactory;
    std::int32_t _maxLineSize;
};

}  // namespace zelk::core
