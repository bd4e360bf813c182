// CheckHotfixUpdate's link to the asset package system: the three package events it
// listens to and sends (from the asset bundle plugin), and the content update task it
// runs, a `HotfixAssetPackages` with order 0.
#pragma once

#include <memory>

#include "zelk/plugins/assetbundle/BeginDownloadPackageEvent.h"
#include "zelk/plugins/assetbundle/DownloadingPackageEvent.h"
#include "zelk/plugins/assetbundle/NeedHotfixEvent.h"
#include "zelk/plugins/assetbundle/task/HotfixAssetPackages.h"

namespace launch_detail {

/// A new content update task over "DefaultPackage" (a retry makes a new one).
std::shared_ptr<zelk::client::plugins::assetbundle::IPackageUpdate> MakeHotfixPackageUpdate();

}  // namespace launch_detail
