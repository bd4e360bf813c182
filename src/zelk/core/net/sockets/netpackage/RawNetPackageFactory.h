// RawNetPackageFactory: makes empty RawNetPackage objects for a serializer.
// Stateless; safe from any thread.
#pragma once

#include <memory>

#include "zelk/core/net/sockets/netpackage/INetPackageFactory.h"
#include "zelk/core/net/sockets/netpackage/RawNetPackage.h"

namespace zelk::core {

class RawNetPackageFactory final : public INetPackageFactory {
public:
    std::shared_ptr<INetPackage> CreateNetPackage() override { return std::make_shared<RawNetPackage>(); }
};

}  // namespace zelk::core
