// INetPackageFactory: makes empty packets of one kind for the reading side of a serializer.
// Called on the connection's receive path (an I/O thread); implementations keep no state.
#pragma once

#include <memory>

#include "zelk/core/net/sockets/netpackage/INetPackage.h"

namespace zelk::core {

class INetPackageFactory {
public:
    virtual ~INetPackageFactory() = default;

    /// A new empty packet.
    virtual std::shared_ptr<INetPackage> CreateNetPackage() = 0;
};

}  // namespace zelk::core
