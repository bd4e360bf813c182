// INetPackageSerializerFactory: makes one serializer per connection, because serializers
// hold receive state. Socket clients and servers call it on their I/O thread.
#pragma once

#include <memory>

#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializer.h"

namespace zelk::core {

class INetPackageSerializerFactory {
public:
    virtual ~INetPackageSerializerFactory() = default;

    /// A new serializer with empty receive state.
    virtual std::unique_ptr<INetPackageSerializer> CreateNetPackageSerializer() = 0;
};

}  // namespace zelk::core
