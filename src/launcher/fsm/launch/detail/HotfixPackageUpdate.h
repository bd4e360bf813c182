// CheckHotfixUpdate's link to the asset package system: the three package events it
// listens to and sends (from the asset bundle plugin), and the content update task it
// runs, a `HotfixAssetPackages` with order 0. Before that update, the launch names its own
// bundles to the package (the code and the entry object, `LaunchAssetPaths`), so that a
// damaged cached one is fetched again by the same update instead of failing the launch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zelk/plugins/assetbundle/BeginDownloadPackageEvent.h"
#include "zelk/plugins/assetbundle/DownloadingPackageEvent.h"
#include "zelk/plugins/assetbundle/NeedHotfixEvent.h"
#include "zelk/plugins/assetbundle/task/HotfixAssetPackages.h"

namespace assetpkg {
class PackageManifest;
}

namespace launch_detail {

/// The manifest paths of the assets the launch itself needs from `manifest`: every
/// hot-update module and metadata descriptor ("Assets/GameRes/Assembly/<name>.bytes"), of
/// the content's own lists or else InitHotfixRuntime's defaults (with the SDK wrappers),
/// and the entry object (EnterHotfix::EntryPath).
std::vector<std::string> LaunchAssetPaths(const assetpkg::PackageManifest& manifest);

/// A new content update task over "DefaultPackage" (a retry makes a new one). It first
/// gives the package LaunchAssetPaths, asked of the manifest the update accepts (when the
/// asset system runs).
std::shared_ptr<zelk::client::plugins::assetbundle::IPackageUpdate> MakeHotfixPackageUpdate();

}  // namespace launch_detail
