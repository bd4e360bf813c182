// The lists of code a launch brings in: the game's own, as its content's signed manifest
// names them (`zelk-pack pack` records the order of its --code and --metadata flags, or a
// list file), or the launcher's defaults when the content names none.
//
//   ModuleLists lists = ActiveContentModuleLists("DefaultPackage", {defaultModules, defaultDescriptors});
//   InitHotfixRuntime task(0, lists.HotfixModules, lists.MetadataDescriptors);
//
// The manifest's lists are taken as a pair: content that names its modules names its
// descriptors too (none is a valid answer), so the defaults never mix with a game's list.
//
// Thread affinity: any thread; ActiveContentModuleLists reads the asset system, whose
// packages change on the main thread, so call it there.
#pragma once

#include <string>
#include <vector>

namespace assetpkg {
class PackageManifest;
}

namespace zelk::client::plugins::hotfix {

/// The two ordered lists of asset file names ("Hotfix.dll").
struct ModuleLists {
    std::vector<std::string> HotfixModules;        ///< Hot-update modules, in load order.
    std::vector<std::string> MetadataDescriptors;  ///< Supplementary metadata descriptors, in order.
    bool FromContent = false;                      ///< True when the content named them.
};

/// `manifest`'s lists when it names its hot-update modules; otherwise `defaults` (also for
/// a null manifest).
ModuleLists ContentModuleLists(const assetpkg::PackageManifest* manifest, ModuleLists defaults);

/// ContentModuleLists of the active manifest of the asset system's package `packageName`;
/// `defaults` when the asset system is not running or the package has no active manifest.
ModuleLists ActiveContentModuleLists(const std::string& packageName, ModuleLists defaults);

}  // namespace zelk::client::plugins::hotfix
