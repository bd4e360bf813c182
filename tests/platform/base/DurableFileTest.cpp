#include "platform/engine/detail/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/ScratchDir.h"

namespace engine::detail {
namespace {

namespace fs = std::filesystem;
using zelk::core::test::ScratchDir;

TEST(AtomicFile, ReplacementKeepsTheModeAndTouchesNoOtherFile) {
    ScratchDir dir;
    const fs::path target = dir.File("prefs.json");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "old", error)) << error;
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const std::string neighbour = target.string() + ".tmp";  // a real file whose name a save might pick
    ScratchDir::WriteAll(neighbour, "mine");

    ASSERT_TRUE(WriteFileAtomically(target, "new", error)) << error;
    EXPECT_EQ(ScratchDir::ReadText(target.string()), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ScratchDir::ReadText(neighbour), "mine");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"prefs.json", "prefs.json.tmp"}));
}

TEST(AtomicFile, FailedWriteKeepsTheTargetAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const fs::path target = dir.File("prefs.json");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "old", error)) << error;
    {
        zelk::core::test::FileSizeLimit limit(8);
        EXPECT_FALSE(WriteFileAtomically(target, "a longer new content", error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(ScratchDir::ReadText(target.string()), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prefs.json"});
}

}  // namespace
}  // namespace engine::detail
