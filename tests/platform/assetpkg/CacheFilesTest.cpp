// The package cache's small file helpers: its own replaced files (the `active` version
// pointer, the `sequence` rollback floor, saved manifests) go through
// detail::WriteFileAtomic, and links planted under the names they use are not followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/assetpkg/detail/Files.h"
#include "support/DurableWrites.h"
#include "support/ScratchDir.h"
#include "support/assetpkg/PackageFixture.h"

namespace {

namespace fs = std::filesystem;

// Before, the cache wrote through the fixed name "<file>.tmp" (a link planted there was
// written through, two writers collided), with mode 0644 whatever the file had, and never
// flushed the folder.
TEST(CacheFiles, ReplacementIsTheDurableOneOfThePlatformLayers) {
    zelk::test::ExpectDurableReplacement(
        [](const fs::path& file, std::string_view content, std::string& error) {
            return assetpkg::detail::WriteFileAtomic(file, content, &error);
        });
}

TEST(CacheFiles, LinksAreNeitherReadNorWrittenThrough) {
    zelk::core::test::ScratchDir dir;
    const fs::path outside = dir.Path() / "outside.txt";
    zelk::test::WriteFile(outside, "precious");
    const fs::path active = dir.Path() / "active";
    fs::create_symlink(outside, active);
    EXPECT_FALSE(assetpkg::detail::ReadFileCapped(active, 100).has_value());

    std::string error;
    ASSERT_TRUE(assetpkg::detail::WriteFileAtomic(active, "v2", &error)) << error;
    EXPECT_EQ(zelk::test::ReadFile(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(active));  // the link itself was replaced
    EXPECT_EQ(assetpkg::detail::ReadFileCapped(active, 100), "v2");
    EXPECT_FALSE(assetpkg::detail::ReadFileCapped(active, 1).has_value());  // over the cap
}

}  // namespace
