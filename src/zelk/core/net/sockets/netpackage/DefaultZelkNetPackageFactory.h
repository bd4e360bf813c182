// DefaultZelkNetPackageFactory: makes empty DefaultZelkNetPackage objects for a serializer.
// Stateless; safe from any thread.
#pragma once

#include <memory>

#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackage.h"
#include "zelk/core/net/sockets/netpackage/INetPackageFactory.h"

namespace zelk::core {

class DefaultZelkNetPackageFactory final : public INetPackageFactory {
public:
    std::shared_ptr<INetPackage> CreateNetPackage() override {
        return std::make_shared<DefaultZelkNetPackage>();
    }
};

}  // namespace zelk::core
