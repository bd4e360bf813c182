/*
 * Checks that FileStorage writes objects to disk and reads them back, in plain and enciphered
 * form, and that a failed save leaves the old file as it was. Every test works in its own scratch
 * directory and captures the log, because Save reports its failures there and not to the caller.
 * Load hands its errors on through the task, which Completed unwraps. Listing the directory after
 * a save shows whether a temporary file was left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/ScratchDir.h"
#include "zelk/core/encryptors/CryptographicException.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/serializers/JsonEncryptSerializer.h"
#include "zelk/core/storages/FileStorage.h"
#include "zelk/core/storages/StorageSaveImmediately.h"
#include "zelk/core/storages/StorageUtils.h"

namespace zelk::core {
namespace {

using Profile = std::map<std::string, int>;
using test::Completed;
using test::ScratchDir;

class FileStorageTest : public ::testing::Test {
protected:
    // Must stay the first member, since the initializer of path calls it.
    ScratchDir dir;
    test::LogCapture logs;
    std::string path = dir.File("profile.json");
};

TEST_F(FileStorageTest, SaveThenLoadWritesCompactJsonAtThePathAsGiven) {
    // The three nulls select the defaults for the file operator, the serializer and the save
    // strategy.
    FileStorage storage(nullptr, nullptr, nullptr);
    storage.Save(path, Profile{{"level", 3}, {"gold", 70}});
    // The map keeps its keys sorted, so gold comes before level although it was given second.
    EXPECT_EQ(ScratchDir::ReadText(path), R"({"gold":70,"level":3})");
    EXPECT_EQ(Completed(storage.Load<Profile>(path)), (Profile{{"gold", 70}, {"level", 3}}));
    // Load without a type returns the stored bytes, with no parsing.
    EXPECT_EQ(test::Text(Completed(storage.Load(path))), R"({"gold":70,"level":3})");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"profile.json"});
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(FileStorageTest, MissingFileLoadsAsEmptyWithoutLogging) {
    FileStorage storage(nullptr, nullptr, nullptr);
    EXPECT_EQ(Completed(storage.Load<Profile>(dir.File("absent.json"))), Profile{});
    // The byte form can tell a missing file from an empty one by having no value, while the typed
    // form gives a default object.
    EXPECT_FALSE(Completed(storage.Load(dir.File("absent.json"))).has_value());
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(FileStorageTest, DefaultStrategyWritesImmediatelyAndPointsBack) {
    FileStorage storage(nullptr, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<StorageSaveImmediately*>(storage.SaveStrategy().get()), nullptr);
    // The strategy writes through this pointer, so the storage has to register itself when it is
    // built.
    EXPECT_EQ(storage.SaveStrategy()->Storage(), &storage);

    // One strategy given to a second storage now serves that one.
    auto shared = std::make_shared<StorageSaveImmediately>();
    FileStorage first(nullptr, nullptr, shared);
    FileStorage second(nullptr, nullptr, shared);
    EXPECT_EQ(shared->Storage(), &second);
}

TEST_F(FileStorageTest, EncipheredStorageRoundTripsAndHidesTheJson) {
    // DES needs a key and an IV of 8 bytes each.
    auto des = std::make_shared<DesEncryptor>("k3y!Zelk", "iv-8byte");
    FileStorage storage(nullptr, std::make_shared<JsonEncryptSerializer>(des), nullptr);
    const Profile profile{{"secretLevel", 42}};
    storage.Save(path, profile);

    const std::string raw = ScratchDir::ReadText(path);
    EXPECT_EQ(raw.find("secretLevel"), std::string::npos);
    // The cipher works in blocks of 8 bytes, so the 18 bytes of JSON are padded up to a multiple
    // of 8.
    EXPECT_EQ(raw.size() % 8, 0u);
    EXPECT_EQ(StringUtils::BytesToString(des->Decrypt(ScratchDir::ReadAll(path))), R"({"secretLevel":42})");
    EXPECT_EQ(Completed(storage.Load<Profile>(path)), profile);

    // A damaged file fails the load with the cipher's error.
    ScratchDir::WriteAll(path, raw.substr(0, raw.size() - 1));
    EXPECT_THROW((void)Completed(storage.Load<Profile>(path)), CryptographicException);
}

TEST_F(FileStorageTest, MalformedFileFailsTheLoad) {
    FileStorage storage(nullptr, nullptr, nullptr);
    ScratchDir::WriteAll(path, "{not json");
    // The parser's error must reach the caller; returning an empty profile would look the same as
    // a missing file.
    EXPECT_THROW((void)Completed(storage.Load<Profile>(path)), FormatException);
}

TEST_F(FileStorageTest, FailedSaveKeepsThePreviousFileAndLeavesNoTemporaryFile) {
    // Counts the moves and can make them fail, which reaches the last step of a save separately
    // from the write.
    auto files = std::make_shared<test::FaultyFileOperator>();
    FileStorage storage(files, nullptr, nullptr);
    storage.Save(path, Profile{{"level", 1}});
    const std::string before = ScratchDir::ReadText(path);
    const std::vector<std::string> only{"profile.json"};

    {  // The device fills up mid-write.
        // The old file has 11 bytes, so the limit is 13, while the new JSON needs 25. The write
        // therefore breaks off partway, and the limit ends with this block.
        test::FileSizeLimit limit(before.size() + 2);
        storage.Save(path, Profile{{"level", 2}, {"gold", 999999}});
    }
    EXPECT_EQ(ScratchDir::ReadText(path), before);
    // The partly written temporary file has to be removed as well.
    EXPECT_EQ(dir.Names(), only);
    EXPECT_EQ(files->moves, 1);  // only the first save's
    // Save returned normally, so this one log entry is the only sign of the failure.
    EXPECT_EQ(logs.Texts(ELogLevel::Exception).size(), 1u);

    // The temporary file was written but cannot replace the target.
    files->failMoves = true;
    storage.Save(path, Profile{{"level", 3}});
    EXPECT_EQ(ScratchDir::ReadText(path), before);
    EXPECT_EQ(dir.Names(), only);
    EXPECT_EQ(Completed(storage.Load<Profile>(path)), (Profile{{"level", 1}}));

    // After both failures the same storage must be able to save again.
    files->failMoves = false;
    storage.Save(path, Profile{{"level", 4}});
    EXPECT_EQ(ScratchDir::ReadText(path), R"({"level":4})");
    EXPECT_EQ(dir.Names(), only);
}

TEST_F(FileStorageTest, SaveKeepsTheFileModeAndTouchesNoOtherFile) {
    namespace fs = std::filesystem;
    FileStorage storage(nullptr, nullptr, nullptr);
    storage.Save(path, Profile{{"a", 1}});
    // Readable and writable by the owner alone. A save that puts a new file in place of the old
    // one would lose this mode unless it carries it over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const std::string neighbour = path + ".tmp";  // a real file whose name a save might pick
    // A fixed temporary name would overwrite this file or move it away.
    ScratchDir::WriteAll(neighbour, "mine");

    storage.Save(path, Profile{{"a", 2}});
    EXPECT_EQ(ScratchDir::ReadText(path), R"({"a":2})");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ScratchDir::ReadText(neighbour), "mine");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"profile.json", "profile.json.tmp"}));

    // A new file gets the mode a plain write gives it.
    storage.Save(dir.File("new.json"), Profile{});
    ASSERT_TRUE(FileOperator().WriteFile(dir.File("plain"), std::string_view("x")));
    // The default mode depends on the process's umask, so it is compared with a plainly written
    // file and not with a fixed value.
    EXPECT_EQ(fs::status(dir.File("new.json")).permissions(), fs::status(dir.File("plain")).permissions());
}

TEST_F(FileStorageTest, WriteIntoAMissingDirectoryIsLoggedAndLost) {
    FileStorage storage(nullptr, nullptr, nullptr);
    // Save must neither throw nor create the directory; the data is gone and the log says so.
    storage.Save(dir.File("no-dir/p.json"), Profile{{"a", 1}});
    EXPECT_FALSE(logs.Texts(ELogLevel::Exception).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("no-dir")));
}

TEST_F(FileStorageTest, FacadeForwardsToTheDefaultFileStorage) {
    // The facade holds one storage for the whole process, so this test uses it as it finds it and
    // does not replace it.
    ASSERT_NE(dynamic_cast<FileStorage*>(StorageUtils::Storage.get()), nullptr);
    StorageUtils::Save(path, Profile{{"x", 1}});
    EXPECT_EQ(Completed(StorageUtils::Load<Profile>(path)), (Profile{{"x", 1}}));
    const std::vector<uint8_t> raw{'[', '1', ']'};
    // Going through the serializer would turn the vector into a JSON array of numbers, [91,49,93],
    // in place of these three characters.
    StorageUtils::Save(path, raw);  // byte form: stored as is
    EXPECT_EQ(ScratchDir::ReadText(path), "[1]");
    EXPECT_EQ(Completed(StorageUtils::Load(path)), raw);
}

}  // namespace
}  // namespace zelk::core
