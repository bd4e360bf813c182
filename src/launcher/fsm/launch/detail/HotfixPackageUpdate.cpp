#include "launcher/fsm/launch/detail/HotfixPackageUpdate.h"

#include "zelk/plugins/assetbundle/task/HotfixAssetPackages.h"

namespace launch_detail {

std::shared_ptr<zelk::client::plugins::assetbundle::IPackageUpdate> MakeHotfixPackageUpdate() {
    return std::make_shared<zelk::client::plugins::assetbundle::HotfixAssetPackages>(0);
}

}  // namespace launch_detail
