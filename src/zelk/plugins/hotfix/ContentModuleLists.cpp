/*
 * Chooses between the lists in a content manifest and the caller's defaults, with the package
 * lookup reduced to a manifest pointer that may be null.
 */
#include "zelk/plugins/hotfix/ContentModuleLists.h"

#include <utility>

#include "platform/assetpkg/AssetSystem.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/assetpkg/ResourcePackage.h"

namespace zelk::client::plugins::hotfix {

ModuleLists ContentModuleLists(const assetpkg::PackageManifest* manifest, ModuleLists defaults) {
    // Only the module list decides; descriptors without modules are ignored.
    if (manifest == nullptr || manifest->CodeModules.empty())
        return defaults;
    return {manifest->CodeModules, manifest->MetadataDescriptors, true};
}

ModuleLists ActiveContentModuleLists(const std::string& packageName, ModuleLists defaults) {
    if (!assetpkg::AssetSystem::IsInitialized())
        return defaults;
    const auto package = assetpkg::AssetSystem::TryGetPackage(packageName);
    // The local handle is held while the lists are copied out of the manifest.
    const auto manifest = package ? package->ActiveManifest() : nullptr;
    return ContentModuleLists(manifest.get(), std::move(defaults));
}

}  // namespace zelk::client::plugins::hotfix
