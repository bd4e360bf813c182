/*
 * Checks that saving a file replaces it as a whole or not at all. Each test saves through
 * WriteFileAtomically into a scratch folder, then looks at the content and at the names left in
 * the folder, since a stray temporary file would show up there.
 */
#include "platform/base/DurableFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/DurableWrites.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchDir.h"

namespace platformbase {
namespace {

namespace fs = std::filesystem;
using zelk::core::test::ScratchDir;

TEST(DurableFile, ReplacementKeepsTheModeReplacesLinksAndNeverSharesATemporaryFile) {
    zelk::test::ExpectDurableReplacement(
        [](const fs::path& file, std::string_view content, std::string& error) {
            return WriteFileAtomically(file, content, error);
        });
}

TEST(DurableFile, ReplacementTouchesNoOtherFileAndCreatesTheFolder) {
    ScratchDir dir;
    const fs::path target = dir.Path() / "prefs" / "prefs.json";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "old", error)) << error;
    const std::string neighbour = target.string() + ".tmp";  // a real file whose name a save might pick
    ScratchDir::WriteAll(neighbour, "mine");

    // The neighbour exists by now, so this save would overwrite or remove it if its temporary name
    // were simply the target plus ".tmp".
    ASSERT_TRUE(WriteFileAtomically(target, "new", error)) << error;
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(ScratchDir::ReadText(neighbour), "mine");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"prefs.json", "prefs.json.tmp"}));
}

TEST(DurableFile, FailedWriteKeepsTheTargetAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const fs::path target = dir.File("prefs.json");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "old", error)) << error;
    {
        // The new content has 20 bytes and passes the limit of 8, so the write fails partway. The
        // inner scope ends the limit before the checks.
        zelk::core::test::FileSizeLimit limit(8);
        EXPECT_FALSE(WriteFileAtomically(target, "a longer new content", error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(ScratchDir::ReadText(target.string()), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prefs.json"});
    // A missing file gives nullopt, which a caller can tell from an empty file.
    EXPECT_EQ(ReadWholeFile(dir.File("missing")), std::nullopt);
}

}  // namespace
}  // namespace platformbase
