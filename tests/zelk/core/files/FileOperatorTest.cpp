/*
 * Tests file operations against a real scratch directory, checking the return value, the disk
 * state and the log together. FileOperator reports failure through false or an empty optional and
 * logs an exception record, while some expected outcomes, such as reading a missing file, stay
 * silent. Later tests go through the static FileUtils facade, which adds text replacement and
 * passes its work to a shared, replaceable operator.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/ScratchDir.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/files/FileOperator.h"
#include "zelk/core/files/FileUtils.h"

namespace zelk::core {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScratchDir;

class FileOperatorTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the directory outlives the log capture and the
    // operator.
    ScratchDir dir;
    test::LogCapture logs;
    FileOperator files;
};

TEST_F(FileOperatorTest, ReadingAMissingFileIsSilentButAMissingDirectoryIsLogged) {
    EXPECT_FALSE(files.ReadFile(dir.File("absent.bin")).has_value());
    EXPECT_FALSE(files.ReadFileString(dir.File("absent.txt")).has_value());
    EXPECT_TRUE(logs.Records().empty());

    // Here the parent directory is missing as well, which counts as an error and adds one record
    // for each read.
    EXPECT_FALSE(files.ReadFile(dir.File("no-dir/absent.bin")).has_value());
    EXPECT_FALSE(files.ReadFileString(dir.File("no-dir/absent.txt")).has_value());
    EXPECT_EQ(logs.Texts(ELogLevel::Exception).size(), 2u);
}

TEST_F(FileOperatorTest, BadPathsLogAndReturnFalseOrNothing) {
    const std::string sub = dir.File("sub");
    ASSERT_TRUE(files.CreateDirectory(sub));
    const Bytes data{1, 2, 3};
    const std::string missingDir = dir.File("missing/x.bin");

    EXPECT_FALSE(files.WriteFile(missingDir, data));  // parent not created
    EXPECT_FALSE(files.WriteFile(missingDir, std::string_view("text")));
    EXPECT_FALSE(files.WriteTempFileFor(missingDir, data).has_value());
    EXPECT_FALSE(files.CreateFile(missingDir));
    EXPECT_FALSE(files.DeleteFile(missingDir));  // missing parent is an error
    EXPECT_FALSE(files.DeleteDirectory(dir.File("missing"), true));
    EXPECT_FALSE(files.ReadFile(sub).has_value());  // a directory is not a file
    EXPECT_FALSE(files.WriteFile(sub, data));
    EXPECT_FALSE(files.MoveFile(dir.File("absent"), dir.File("other")));
    EXPECT_FALSE(files.WriteFile("", data));
    EXPECT_FALSE(files.ReadFile("").has_value());
    // Each of the eleven failing calls above logs exactly one record, so a new call there must
    // raise this number.
    EXPECT_EQ(logs.Texts(ELogLevel::Exception).size(), 11u);
    // A failed write must not create the missing parent as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));

    logs.Clear();
    EXPECT_FALSE(files.IsFileExist(""));
    EXPECT_FALSE(files.IsDirectoryExist(missingDir));
    EXPECT_FALSE(files.IsFileExist(sub));
    EXPECT_TRUE(files.IsDirectoryExist(sub));
    EXPECT_TRUE(logs.Records().empty());  // existence tests never log
}

TEST_F(FileOperatorTest, CreateFileKeepsAnExistingFile) {
    const std::string path = dir.File("keep.txt");
    ASSERT_TRUE(files.CreateFile(path));
    // The optional holds an empty array here, which differs from the empty optional returned for a
    // missing file.
    EXPECT_EQ(files.ReadFile(path), Bytes{});  // an empty file reads as an empty array
    ASSERT_TRUE(files.WriteFile(path, std::string_view("content")));
    // An existing file gives false without a log record, so false alone does not mean that an
    // error occurred.
    EXPECT_FALSE(files.CreateFile(path));
    EXPECT_EQ(files.ReadFileString(path), "content");
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(FileOperatorTest, DeleteRules) {
    // Deleting an absent file succeeds and logs nothing as long as its parent directory exists.
    EXPECT_TRUE(files.DeleteFile(dir.File("never-there")));

    const std::string full = dir.File("full/nested");
    ASSERT_TRUE(files.CreateDirectory(full));  // parents too
    ASSERT_TRUE(files.CreateDirectory(full));  // existing is success
    ASSERT_TRUE(files.WriteFile(full + "/f.txt", std::string_view("x")));
    EXPECT_TRUE(logs.Records().empty());

    // Without the recursive flag a directory that still has content is refused, logged once and
    // left untouched.
    EXPECT_FALSE(files.DeleteDirectory(dir.File("full"), false));
    EXPECT_EQ(logs.Texts(ELogLevel::Exception).size(), 1u);
    EXPECT_TRUE(files.IsFileExist(full + "/f.txt"));
    EXPECT_TRUE(files.DeleteDirectory(dir.File("full"), true));
    EXPECT_FALSE(files.IsDirectoryExist(dir.File("full")));

    ASSERT_TRUE(files.CreateDirectory(dir.File("empty")));
    EXPECT_TRUE(files.DeleteDirectory(dir.File("empty"), false));
    ASSERT_TRUE(files.WriteFile(dir.File("gone.txt"), std::string_view("x")));
    EXPECT_TRUE(files.DeleteFile(dir.File("gone.txt")));
    EXPECT_FALSE(files.IsFileExist(dir.File("gone.txt")));
}

TEST_F(FileOperatorTest, WritesReplaceWholeFilesWithoutByteOrderMark) {
    const std::string path = dir.File("t.txt");
    const std::string text = "héllo 世界\nline two";
    ASSERT_TRUE(files.WriteFile(path, std::string_view("a much longer first content")));
    // The second text is shorter than the first, so leftover bytes would show if the file were not
    // truncated.
    ASSERT_TRUE(files.WriteFile(path, std::string_view(text)));
    EXPECT_EQ(files.ReadFileString(path), text);
    // ReadFileString drops a leading mark, so the raw content is read here to prove that none was
    // written.
    EXPECT_EQ(ScratchDir::ReadText(path), text);  // truncated, no mark in front
}

TEST_F(FileOperatorTest, ReadFileStringHonoursByteOrderMarks) {
    // "Aé€𝄞" in each encoding, behind its mark.
    const std::string expected = "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    // The explicit lengths of 12 and 20 are needed because the data holds zero bytes, where a
    // plain C string would end. The literals are split so that a following "A" is not taken as
    // part of the hex escape. The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16
    // one, FF FE, so a reader must try the longer mark first.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"utf-8", "\xEF\xBB\xBF" + expected},
        {"utf-16le", std::string("\xFF\xFE"
                                 "A\0\xE9\0\xAC\x20\x34\xD8\x1E\xDD",
                                 12)},
        {"utf-16be", std::string("\xFE\xFF"
                                 "\0A\0\xE9\x20\xAC\xD8\x34\xDD\x1E",
                                 12)},
        {"utf-32le", std::string("\xFF\xFE\0\0"
                                 "A\0\0\0\xE9\0\0\0\xAC\x20\0\0\x1E\xD1\x01\0",
                                 20)},
        {"utf-32be", std::string("\0\0\xFE\xFF"
                                 "\0\0\0A\0\0\0\xE9\0\0\x20\xAC\0\x01\xD1\x1E",
                                 20)},
        {"none", expected},
    };
    for (const auto& [name, raw] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        ScratchDir::WriteAll(path, raw);
        EXPECT_EQ(files.ReadFileString(path), expected);
    }
    // After the mark come one full unit for "A" and the lone byte of "B", which decodes to the
    // replacement character U+FFFD.
    ScratchDir::WriteAll(dir.File("odd"), std::string("\xFF\xFE"
                                                      "A\0B",
                                                      5));  // cut mid-unit
    EXPECT_EQ(files.ReadFileString(dir.File("odd")), "A\xEF\xBF\xBD");
}

TEST_F(FileOperatorTest, TemporaryFileThenMoveReplacesTheTarget) {
    namespace fs = std::filesystem;
    const std::string target = dir.File("data.json");
    ASSERT_TRUE(files.WriteFile(target, std::string_view("old")));
    // Mode 0640 differs from the 0644 that the common umask 022 gives a new file, so a mode that
    // was not copied gets noticed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Each temporary file is new, beside the target, with the target's mode.
    const Bytes bytes{0, 0xff, 0x10, 0};
    const auto first = files.WriteTempFileFor(target, bytes);
    // Both temporary files exist at once for the same target, so their names must not depend on
    // the target alone.
    const auto second = files.WriteTempFileFor(target, Bytes{'n', 'e', 'w'});
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // A file in the same directory can replace the target by a plain rename, with no copy across
    // file systems.
    EXPECT_EQ(fs::path(*first).parent_path(), dir.Path());
    EXPECT_EQ(files.ReadFile(*first), bytes);
    EXPECT_EQ(fs::status(*second).permissions(), fs::status(target).permissions());
    // Writing temporary files leaves the target alone; its content changes only with the move.
    EXPECT_EQ(files.ReadFileString(target), "old");

    EXPECT_TRUE(files.MoveFile(*second, target));
    EXPECT_EQ(files.ReadFileString(target), "new");
    EXPECT_FALSE(files.IsFileExist(*second));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A write that fails part-way leaves no temporary file behind.
    ASSERT_TRUE(files.DeleteFile(*first));
    {
        // The four bytes exceed the limit of two, so the write breaks off part-way. The inner
        // block ends the limit's life before the checks that follow.
        test::FileSizeLimit limit(2);
        EXPECT_FALSE(files.WriteTempFileFor(target, bytes).has_value());
    }
    // The first temporary file was deleted and the second moved, so an extra name could only come
    // from the failed write.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.json"});
    EXPECT_EQ(logs.Texts(ELogLevel::Exception).size(), 1u);
}

TEST_F(FileOperatorTest, ReplaceFileContent) {
    const std::string path = dir.File("r.txt");
    ASSERT_TRUE(FileUtils::WriteFile(path, std::string_view("aaa-x-aaa")));
    // In "aaa" the first two letters become "b" and the third is left over, giving "ba" on each
    // side.
    FileUtils::ReplaceFileContent(path, "aa", "b");  // left to right, non-overlapping
    EXPECT_EQ(FileUtils::ReadFileString(path), "ba-x-ba");
    FileUtils::ReplaceFileContent(path, "-", "");
    EXPECT_EQ(FileUtils::ReadFileString(path), "baxba");
    // An empty search text is a caller's mistake, so it throws instead of being logged like a file
    // error.
    EXPECT_THROW(FileUtils::ReplaceFileContent(path, "", "z"), ArgumentException);

    // With no file to read, nothing is written either, so the call must not create one.
    FileUtils::ReplaceFileContent(dir.File("absent.txt"), "a", "b");
    EXPECT_FALSE(FileUtils::IsFileExist(dir.File("absent.txt")));
    EXPECT_TRUE(logs.Records().empty());
}

// The facade forwards to whatever operator is installed.
class CountingOperator : public FileOperator {
public:
    int writes = 0;
    // Only the text overload is counted. Overriding it hides the base class's other overloads, so
    // the using declaration below brings the byte version back.
    bool WriteFile(const std::string& path, std::string_view data) override {
        ++writes;
        return FileOperator::WriteFile(path, data);
    }
    using FileOperator::WriteFile;
};

TEST_F(FileOperatorTest, FacadeUsesTheReplaceableOperator) {
    auto counting = std::make_shared<CountingOperator>();
    const auto saved = FileUtils::FileOperator;
    FileUtils::FileOperator = counting;
    const std::string path = dir.File("c.txt");
    ASSERT_TRUE(FileUtils::WriteFile(path, std::string_view("one")));
    FileUtils::ReplaceFileContent(path, "one", "two");
    // The operator is shared static state, so the saved one is put back, and the final read goes
    // through it.
    FileUtils::FileOperator = saved;
    // One write is the direct call and the other comes from ReplaceFileContent, which proves that
    // the helper uses the installed operator too.
    EXPECT_EQ(counting->writes, 2);
    EXPECT_EQ(FileUtils::ReadFileString(path), "two");
}

}  // namespace
}  // namespace zelk::core
