// The launch names its own bundles to the package before the content update: the paths it
// gives must be the manifest paths the code and entry loads ask for later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/fsm/launch/detail/HotfixPackageUpdate.h"
#include "platform/assetpkg/PackageManifest.h"

namespace {

TEST(LaunchAssetPaths, AreTheContentsOwnModulesOrTheDefaultsAndTheEntry) {
    assetpkg::PackageManifest own;
    own.CodeModules = {"Game.dll", "More.dll"};
    own.MetadataDescriptors = {"Std.Core.dll"};
    EXPECT_EQ(launch_detail::LaunchAssetPaths(own),
              (std::vector<std::string>{
                  "Assets/GameRes/Assembly/Game.dll.bytes", "Assets/GameRes/Assembly/More.dll.bytes",
                  "Assets/GameRes/Assembly/Std.Core.dll.bytes", "Assets/GameRes/Prefab/Entry"}));

    const auto defaults = launch_detail::LaunchAssetPaths(assetpkg::PackageManifest{});
    ASSERT_EQ(defaults.size(), 12u + 12u + 1u);  // modules with the SDK wrappers, descriptors, entry
    EXPECT_EQ(defaults.front(), "Assets/GameRes/Assembly/Zelk.Client.dll.bytes");
    EXPECT_EQ(defaults[11], "Assets/GameRes/Assembly/Zelk.Client.SDK.TikTok.dll.bytes");
    EXPECT_EQ(defaults[12], "Assets/GameRes/Assembly/Std.Core.dll.bytes");
    EXPECT_EQ(defaults.back(), "Assets/GameRes/Prefab/Entry");
}

}  // namespace
