// The package cache's own replaced files (the `active` version pointer, the `sequence`
// rollback floor, saved manifests) go through detail::WriteFileAtomic.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/assetpkg/detail/Files.h"
#include "support/DurableWrites.h"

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

}  // namespace
