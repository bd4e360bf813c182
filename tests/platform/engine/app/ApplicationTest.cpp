/*
 * Tests Application against a scratch folder that the fixture configures before each test: paths
 * and defaults, run-time switches, URL opening, saving on quit and the device id. Tests that need
 * other settings change a copy and call Configure again, which also resets the switches and the
 * cached device id. The URL tests put a fake opener script first in the process environment, so a
 * real browser is not started.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/engine/AppFixture.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "platform/engine/loop/FrameLoop.h"

namespace engine {
namespace {

using ApplicationTest = testing::AppTest;
using namespace std::chrono_literals;

TEST_F(ApplicationTest, ConfiguredFactsAndDefaultsBelowTheBuiltinFolder) {
    auto s = Settings();
    s.developmentBuild = true;
    // Empty resource paths make Application derive both from the built-in files folder, as the
    // last two expectations show.
    s.resourcesPath.clear();
    s.engineResourcesPath.clear();
    Application::Configure(s);

    EXPECT_EQ(Application::Version(), "1.2.3");
    EXPECT_EQ(Application::Identifier(), "com.zelk.test");
    EXPECT_TRUE(Application::IsDevelopmentBuild());
    EXPECT_EQ(Application::PersistentDataPath(), root / "data");
    // Neither the test nor the fixture creates this folder, so its existence shows that
    // Application did.
    EXPECT_TRUE(std::filesystem::is_directory(root / "data"));
    EXPECT_EQ(Application::BuiltinFilesPath(), root / "builtin");
    EXPECT_EQ(Application::ResourcesPath(), root / "builtin" / "Resources");
    EXPECT_EQ(Application::EngineResourcesPath(), root / "builtin" / "engine");
}

TEST_F(ApplicationTest, RunTimeSwitchesAndTheFrameRateForward) {
    Application::SetRunInBackground(true);
    Application::SetBackgroundLoadingPriority(LoadingPriority::High);
    Application::SetTargetFrameRate(60);
    Application::SetSleepTimeout(Application::NeverSleep);

    EXPECT_TRUE(Application::RunInBackground());
    EXPECT_EQ(Application::BackgroundLoadingPriority(), LoadingPriority::High);
    // Set through Application but read from FrameLoop, which shows that the value is passed on.
    EXPECT_EQ(FrameLoop::TargetFrameRate(), 60);
    EXPECT_EQ(Application::SleepTimeout(), Application::NeverSleep);

    Application::Configure(Settings());  // switches go back to their defaults
    EXPECT_FALSE(Application::RunInBackground());
    EXPECT_EQ(Application::SleepTimeout(), Application::SystemSetting);
}

TEST_F(ApplicationTest, ReachabilityCanBeOverridden) {
    for (auto forced : {InternetReachability::NotReachable, InternetReachability::MobileData,
                        InternetReachability::LocalNetwork}) {
        Application::SetReachabilityOverride(forced);
        EXPECT_EQ(Application::Reachability(), forced);
    }
    // Without an override the answer depends on the machine running the test, so the check can
    // just rule out one value.
    Application::SetReachabilityOverride(std::nullopt);
    EXPECT_NE(Application::Reachability(),
              InternetReachability::MobileData);  // the desktop has no mobile data
}

TEST_F(ApplicationTest, OpenUrlIsRecordedAndLoggedWithoutOpeningAnything) {
    Application::OpenURL("https://store.example/app");
    // The whole list is compared, so a URL left over from an earlier test would fail here.
    EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"https://store.example/app"});
    EXPECT_TRUE(Logged(LogType::Log, "Open URL: https://store.example/app"));
}

// Runs `body` with PATH pointing only at a fake "xdg-open" that writes its argument count
// and arguments to a file, and with the test runs' suppression lifted.
class FakeOpener {
public:
    explicit FakeOpener(const std::filesystem::path& folder) : _record(folder / "opened.txt") {
        const auto script = folder / "xdg-open";
        // The script writes its argument count and then one argument per line. It writes to a
        // temporary name and renames it, so a record that exists is a finished one. It sets its
        // own PATH because the inherited one holds just this folder, where mv would not be found.
        zelk::core::test::ScratchDir::WriteAll(
            script.string(),
            "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$#\" \"$@\" > \"$FAKE_OPENER_RECORD.tmp\"\n"
            "mv \"$FAKE_OPENER_RECORD.tmp\" \"$FAKE_OPENER_RECORD\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // Copied into a string before PATH is replaced, because the pointer from getenv may not
        // survive setenv.
        _path = std::getenv("PATH");
        ::setenv("PATH", folder.c_str(), 1);
        ::setenv("FAKE_OPENER_RECORD", _record.c_str(), 1);
        ::unsetenv("ZELK_NO_URL_OPENER");
    }
    // Sets the suppression to "1" whatever it was before, so tests that run later in this process
    // start no opener.
    ~FakeOpener() {
        ::setenv("PATH", _path.c_str(), 1);
        ::setenv("ZELK_NO_URL_OPENER", "1", 1);
    }
    /// What the opener received, once it ran (waits up to 5 s).
    std::string Received() const {
        for (int i = 0; i < 500 && !std::filesystem::exists(_record); ++i)
            std::this_thread::sleep_for(10ms);
        return zelk::core::test::ScratchDir::ReadText(_record.string());
    }
    bool Ran() const { return std::filesystem::exists(_record); }

private:
    std::filesystem::path _record;
    std::string _path;
};

TEST_F(ApplicationTest, TheSystemOpenerGetsWebUrlsAsOneArgumentWithoutAShell) {
    auto s = Settings();
    s.systemUrlOpener = true;
    Application::Configure(s);
    // Lives inside the test body, so PATH is restored before the fixture's TearDown removes the
    // folder with the script.
    FakeOpener opener(root);

    Application::OpenURL("mailto:someone@example.com");
    EXPECT_TRUE(Logged(LogType::Warning, "not a web address"));
    // A shell would split this at the semicolon, the space and the ampersand, and would expand
    // $HOME and the backquotes. A record of "1" followed by the unchanged URL shows that none of
    // that happened.
    const std::string url = "https://store.example/app?id=1;touch $HOME/x&y=`id`";
    Application::OpenURL(url);
    EXPECT_EQ(opener.Received(), "1\n" + url + "\n");
}

TEST_F(ApplicationTest, TestRunsNeverStartTheSystemOpener) {
    auto s = Settings();
    s.systemUrlOpener = true;
    Application::Configure(s);
    // The constructor lifts the suppression, so the variable has to be set after it, not before.
    FakeOpener opener(root);
    ::setenv("ZELK_NO_URL_OPENER", "1", 1);

    Application::OpenURL("https://store.example/app");
    // Gives an opener that was started after all time to leave its record; checking at once could
    // miss it.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(opener.Ran());
    // Suppression stops the opener, not the bookkeeping: the URL is still recorded.
    EXPECT_EQ(Application::OpenedUrls().size(), 1u);
}

TEST_F(ApplicationTest, QuitSavesPreferencesAndStopsTheLoop) {
    PlayerPrefs::SetInt("Saved", 1);
    Application::Quit();
    EXPECT_TRUE(FrameLoop::QuitRequested());
    // Reloading is what tests the save, since without it the value could come straight from
    // memory.
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Saved"), 1);
}

TEST_F(ApplicationTest, DeviceIdIsStablePerDataFolder) {
    const std::string id = Application::DeviceId();
    // The id is 32 lowercase hex digits, which is 16 bytes written out.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);

    Application::Configure(Settings());  // forgets the cached id; reads it back from the folder
    EXPECT_EQ(Application::DeviceId(), id);

    // Just the data folder differs here, so a different id shows that the id belongs to the folder
    // and not to the machine.
    auto other = Settings();
    other.persistentDataPath = root / "other";
    Application::Configure(other);
    EXPECT_NE(Application::DeviceId(), id);
}

TEST_F(ApplicationTest, OsDescriptionNamesTheSystem) {
    EXPECT_TRUE(Application::OsDescription().starts_with("Linux ")) << Application::OsDescription();
}

}  // namespace
}  // namespace engine
