#include "launcher/fsm/launch/detail/HotfixPackageUpdate.h"

#include <algorithm>

#include "launcher/fsm/launch/tasks/EnterHotfix.h"
#include "launcher/fsm/launch/tasks/InitHotfixRuntime.h"
#include "platform/assetpkg/AssetSystem.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "zelk/plugins/assetbundle/AssetSystemInitializer.h"
#include "zelk/plugins/assetbundle/BundleResourceLoader.h"
#include "zelk/plugins/assetbundle/task/HotfixAssetPackages.h"
#include "zelk/plugins/hotfix/ContentModuleLists.h"

namespace launch_detail {

using zelk::client::plugins::assetbundle::BundleResourceLoader;

std::vector<std::string> LaunchAssetPaths(const assetpkg::PackageManifest& manifest) {
    // InitHotfixRuntime appends the SDK wrappers when it runs, which is after the update.
    std::vector<std::string> modules = InitHotfixRuntime::HotfixAssemblyNames;
    for (const auto& sdk : InitHotfixRuntime::SdkAssemblyNames()) {
        if (std::find(modules.begin(), modules.end(), sdk) == modules.end())
            modules.push_back(sdk);
    }
    const auto lists = zelk::client::plugins::hotfix::ContentModuleLists(
        &manifest, {std::move(modules), InitHotfixRuntime::AOTMetaAssemblyNames});
    std::vector<std::string> paths;
    for (const auto* list : {&lists.HotfixModules, &lists.MetadataDescriptors}) {
        for (const auto& name : *list)
            paths.push_back(std::string(BundleResourceLoader::AssetRoot) + "Assembly/" + name + ".bytes");
    }
    paths.push_back(std::string(BundleResourceLoader::AssetRoot) + EnterHotfix::EntryPath);
    return paths;
}

std::shared_ptr<zelk::client::plugins::assetbundle::IPackageUpdate> MakeHotfixPackageUpdate() {
    if (assetpkg::AssetSystem::IsInitialized()) {
        const char* name = zelk::client::plugins::assetbundle::AssetSystemInitializer::DefaultPackageName;
        if (const auto package = assetpkg::AssetSystem::TryGetPackage(name))
            package->SetLaunchAssetsOf(&LaunchAssetPaths);
    }
    return std::make_shared<zelk::client::plugins::assetbundle::HotfixAssetPackages>(0);
}

}  // namespace launch_detail
