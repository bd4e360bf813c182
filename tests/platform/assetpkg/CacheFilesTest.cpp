// The package cache's small file helpers and links planted under the names they use.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/assetpkg/detail/Files.h"
#include "support/ScratchDir.h"
#include "support/assetpkg/PackageFixture.h"

namespace {

namespace fs = std::filesystem;

TEST(CacheFilesTest, LinksAreNeitherReadNorWrittenThrough) {
    zelk::core::test::ScratchDir dir;
    const fs::path outside = dir.Path() / "outside.txt";
    zelk::test::WriteFile(outside, "precious");
    const fs::path active = dir.Path() / "active";
    fs::create_symlink(outside, active);
    EXPECT_FALSE(assetpkg::detail::ReadFileCapped(active, 100).has_value());

    fs::create_symlink(outside, active.string() + ".tmp");  // the write's temporary name
    std::string error;
    ASSERT_TRUE(assetpkg::detail::WriteFileAtomic(active, "v2", &error)) << error;
    EXPECT_EQ(zelk::test::ReadFile(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(active));  // the link itself was replaced
    EXPECT_EQ(assetpkg::detail::ReadFileCapped(active, 100), "v2");
    EXPECT_FALSE(assetpkg::detail::ReadFileCapped(active, 1).has_value());  // over the cap
}

}  // namespace
