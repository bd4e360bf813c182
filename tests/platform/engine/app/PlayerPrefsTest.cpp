/*
 * Stores preference values, saves them and reloads them to check what survives. Save writes the
 * values held in memory to the file at FilePath, and Reload replaces them with what that file
 * holds, so a change made after the last Save is lost. The failure tests damage one side of that
 * round trip, the write or the file itself, and expect a logged error with the rest still usable.
 */
#include <filesystem>
#include <fstream>

#include "platform/engine/AppFixture.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "support/FileSizeLimit.h"

namespace engine {
namespace {

using PlayerPrefsTest = testing::AppTest;

std::string FileText(const std::filesystem::path& file) {
    return zelk::core::test::ScratchDir::ReadText(file.string());
}

TEST_F(PlayerPrefsTest, SavedValuesComeBackAfterAReloadWithTheirTypes) {
    PlayerPrefs::SetString("__GameVersion", "1.2.3.45");
    PlayerPrefs::SetInt("Language", 2);
    PlayerPrefs::SetFloat("Volume", 0.75f);
    PlayerPrefs::SetInt("Gone", 1);
    PlayerPrefs::DeleteKey("Gone");
    ASSERT_TRUE(PlayerPrefs::Save());

    // Set after the Save, so the Reload has to throw it away.
    PlayerPrefs::SetString("Unsaved", "x");
    PlayerPrefs::Reload();

    EXPECT_EQ(PlayerPrefs::GetString("__GameVersion"), "1.2.3.45");
    EXPECT_EQ(PlayerPrefs::GetInt("Language"), 2);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume"), 0.75f);
    EXPECT_FALSE(PlayerPrefs::HasKey("Gone"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Unsaved"));
    // A getter of another type than the stored value gives its default.
    EXPECT_EQ(PlayerPrefs::GetInt("__GameVersion", -1), -1);
    // Language holds the int 2, which is not converted: the float getter below gives 9.5, not 2.0.
    EXPECT_EQ(PlayerPrefs::GetString("Language", "none"), "none");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Language", 9.5f), 9.5f);
}

TEST_F(PlayerPrefsTest, DeleteAllIsSavedToo) {
    PlayerPrefs::SetInt("A", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::DeleteAll();
    // Without this second Save the file would still hold A, and the Reload would bring it back.
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("A"));
}

TEST_F(PlayerPrefsTest, AFailedSaveKeepsThePreviousFileAndTheChangesPending) {
    PlayerPrefs::SetString("Key", "old");
    ASSERT_TRUE(PlayerPrefs::Save());
    const std::string before = FileText(PlayerPrefs::FilePath());

    // The device fills up while the temporary file is written.
    PlayerPrefs::SetString("Key", "new");
    {
        // The limit ends with this block, so the retry further down can write again.
        zelk::core::test::FileSizeLimit limit(4);
        EXPECT_FALSE(PlayerPrefs::Save());
    }
    EXPECT_TRUE(Logged(LogType::Error, "PlayerPrefs: save failed"));
    EXPECT_EQ(FileText(PlayerPrefs::FilePath()), before);

    EXPECT_TRUE(PlayerPrefs::Save());  // still pending, so written now
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetString("Key"), "new");
}

TEST_F(PlayerPrefsTest, AnUnreadableFileStartsEmptyWithAnError) {
    std::filesystem::create_directories(PlayerPrefs::FilePath().parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // Reload reads it.
    std::ofstream(PlayerPrefs::FilePath()) << "{ not json";
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("Key"));
    EXPECT_TRUE(Logged(LogType::Error, "is not a preferences file"));
}

TEST_F(PlayerPrefsTest, EachDataFolderHasItsOwnValues) {
    PlayerPrefs::SetInt("Language", 4);
    ASSERT_TRUE(PlayerPrefs::Save());

    auto other = Settings();
    other.persistentDataPath = root / "other";
    Application::Configure(other);
    // Values loaded for the first folder must not show through after the switch.
    EXPECT_FALSE(PlayerPrefs::HasKey("Language"));

    Application::Configure(Settings());
    EXPECT_EQ(PlayerPrefs::GetInt("Language"), 4);
}

}  // namespace
}  // namespace engine
