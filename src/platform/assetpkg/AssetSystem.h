// The asset package system's registry: packages by name and the default package. Packages
// live until `Destroy` (the application keeps them for the process; tests start over).
//
//   assetpkg::AssetSystem::Initialize();
//   auto pkg = assetpkg::AssetSystem::CreatePackage("DefaultPackage");
//   assetpkg::AssetSystem::SetDefaultPackage(pkg);
//
// Thread affinity: main thread only. Errors: creating a package whose name exists, or using
// the registry before `Initialize`, throws std::logic_error with a fixed message.
#pragma once

#include <memory>
#include <string>

#include "platform/assetpkg/ResourcePackage.h"

namespace assetpkg {

class AssetSystem {
public:
    /// Opens the registry; calling it again changes nothing.
    static void Initialize();
    /// Whether Initialize ran since the start or the last Destroy.
    static bool IsInitialized();
    /// Drops every package (tests, application end).
    static void Destroy();

    /// A new, uninitialized package under `packageName`, kept by the registry; a name in use
    /// throws std::logic_error "Package <name> already existed".
    static std::shared_ptr<ResourcePackage> CreatePackage(const std::string& packageName);
    /// Null when there is no such package.
    static std::shared_ptr<ResourcePackage> TryGetPackage(const std::string& packageName);
    /// The package loads without a package name go to; null until one is set.
    static std::shared_ptr<ResourcePackage> GetDefaultPackage();
    /// Makes `package` the default one (null: none). It need not be registered.
    static void SetDefaultPackage(std::shared_ptr<ResourcePackage> package);
};

}  // namespace assetpkg
