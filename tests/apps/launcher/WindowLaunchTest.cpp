// zelk-launcher's screen choice as child processes: the window under a private Xvfb
// display, the terminal and plain screens on demand, the window giving way where it
// cannot open, --screenshot writing a PNG of the window, and the window's libraries loaded
// only by a process that opens a window.
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/ScratchDir.h"
#include "support/XvfbDisplay.h"
#include "testkit/ChildProcess.h"

namespace {

using zelk::core::test::ChildProcess;
using zelk::core::test::ScratchDir;
using zelk::test::XvfbDisplay;
namespace fs = std::filesystem;

const std::string kLauncher = ZELK_LAUNCHER_BIN;

// The environment's display (and sanitizer) variables, put back when the test ends, so the
// other launcher tests of this binary never see the private display.
class DisplayEnvironment {
public:
    DisplayEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            _saved.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        // SDL unloads the X11 client libraries it opened when its video ends, so what they
        // keep for the process shows at exit with no module to name or suppress. Leaks of
        // the launcher's own code are checked by the launcher tests without a window.
        std::string asan = _saved.back().value_or("");
        ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    }
    ~DisplayEnvironment() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (_saved[i]) {
                ::setenv(kNames[i], _saved[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "ASAN_OPTIONS"};
    std::vector<std::optional<std::string>> _saved;
};

/// The exit status of a launch that ended at the network failure panel.
constexpr int kNoNetwork = 10;

// The shared libraries a child loaded, as the dynamic loader reports them (LD_DEBUG=libs:
// one "calling init: <path>" line each, on standard error).
class LoaderReport {
public:
    LoaderReport() { ::setenv("LD_DEBUG", "libs", 1); }
    ~LoaderReport() { ::unsetenv("LD_DEBUG"); }
    LoaderReport(const LoaderReport&) = delete;
    LoaderReport& operator=(const LoaderReport&) = delete;

    static std::vector<std::string> Loaded(const std::string& stderrText) {
        std::vector<std::string> libraries;
        static const std::regex kInit(R"(calling init: (\S+))");
        for (auto it = std::sregex_iterator(stderrText.begin(), stderrText.end(), kInit);
             it != std::sregex_iterator(); ++it)
            libraries.push_back(fs::path((*it)[1].str()).filename().string());
        return libraries;
    }
    static bool Has(const std::vector<std::string>& libraries, std::string_view prefix) {
        return std::any_of(libraries.begin(), libraries.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
};

// The libraries of the window (SDL and what it brings: the display's, the sound's).
constexpr const char* kWindowLibraries[] = {"libSDL2", "libX11.", "libwayland-client", "libpulse.",
                                            "libasound"};

class WindowLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        display.emplace();
        if (!display->Ok())
            GTEST_SKIP() << display->Error();
    }
    void TearDown() override { display.reset(); }

    /// The launcher on the demo's built-in files with no network: the launch stops at the
    /// network panel, which `--answer cancel` answers by quitting (exit status 10).
    std::unique_ptr<ChildProcess> Launcher(std::vector<std::string> extra) const {
        std::vector<std::string> args{"--data-path", (dir.Path() / "data").string(), "--network", "none"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(kLauncher, args);
    }
    std::string LogFile() const { return ScratchDir::ReadText((dir.Path() / "data" / "zelk.log").string()); }

    DisplayEnvironment environment;  // before the display, which sets DISPLAY
    std::optional<XvfbDisplay> display;
    ScratchDir dir;
};

TEST_F(WindowLaunch, TheScreenIsTheWindowWithADisplayElseWhatTheCommandLineAsks) {
    const struct {
        std::vector<std::string> args;
        const char* chosen;
        bool terminal;  // the terminal screen owns standard output: the bar, not the records
    } rows[] = {
        {{}, "zelk-launcher: screen: window (", false},
        {{"--screen", "window"}, "zelk-launcher: screen: window (", false},
        {{"--screen", "terminal"}, "zelk-launcher: screen: terminal", true},
        {{"--screen", "plain"}, "zelk-launcher: screen: plain", false},
        {{"--headless"}, "zelk-launcher: screen: plain", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chosen);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--answer", "cancel"});
        auto launcher = Launcher(args);
        EXPECT_EQ(launcher->Wait(60), kNoNetwork) << launcher->Stderr();
        const std::string log = LogFile();
        EXPECT_NE(log.find(row.chosen), std::string::npos) << log;
        EXPECT_NE(log.find("panel answered with cancel"), std::string::npos);
        const std::string out = launcher->Stdout();
        EXPECT_EQ(std::regex_search(out, std::regex(R"(\[[#-]+\] +\d+%)")), row.terminal) << out;
        EXPECT_EQ(out.find("modules torn down: yes") != std::string::npos, !row.terminal) << out;
    }
}

TEST_F(WindowLaunch, AWindowThatCannotOpenGivesWayToPlainLinesAndTheLaunchGoesOn) {
    for (const char* unusable : {"", ":9999"}) {  // none named; one that is not there
        SCOPED_TRACE(unusable);
        ::setenv("DISPLAY", unusable, 1);
        auto launcher = Launcher({"--screen", "window", "--answer", "cancel", "--screenshot",
                                  (dir.Path() / "never.png").string()});
        EXPECT_EQ(launcher->Wait(60), kNoNetwork) << launcher->Stderr();
        const std::string out = launcher->Stdout();
        EXPECT_NE(out.find("zelk-launcher: no window ("), std::string::npos) << out;
        EXPECT_NE(out.find("screen: plain"), std::string::npos);
        EXPECT_NE(out.find("modules torn down: yes"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir.Path() / "never.png"));
    }
}

TEST_F(WindowLaunch, ADisplayThatGoesAwayLeavesTheLaunchRunningOnPlainLines) {
    auto launcher = Launcher({"--screen", "window"});  // the panel waits for a person
    ASSERT_TRUE(launcher->WaitForOutput("screen: window", 30)) << launcher->Stderr();
    ASSERT_TRUE(launcher->WaitForOutput("zelk-launcher: panel", 30)) << launcher->Stdout();
    display->Stop();
    ASSERT_TRUE(launcher->WaitForOutput("display went away; screen: plain", 30))
        << launcher->Stdout() << launcher->Stderr();
    // On plain lines nobody can answer the open panel: it is answered with cancel on a
    // following frame and the launch ends through its normal tear-down, not a crash.
    EXPECT_EQ(launcher->Wait(30), kNoNetwork) << launcher->Stderr();
    EXPECT_NE(launcher->Stdout().find("zelk-launcher: panel answered with cancel"), std::string::npos);
    EXPECT_NE(launcher->Stdout().find("modules torn down: yes"), std::string::npos);
}

TEST_F(WindowLaunch, ScreenshotWritesAPngOfTheWindowAtItsSize) {
    const fs::path shot = dir.Path() / "launch.png";
    auto launcher = Launcher({"--screenshot", shot.string(), "--screenshot-at", "0.5"});
    EXPECT_TRUE(launcher->WaitForOutput("Screenshot written to " + shot.string(), 60)) << launcher->Stdout();
    launcher->Signal(SIGTERM);
    EXPECT_EQ(launcher->Wait(30), 128 + SIGTERM) << launcher->Stderr();
    ASSERT_TRUE(fs::exists(shot)) << launcher->Stdout();
    SDL_Surface* loaded = IMG_Load(shot.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 1280);  // the window's default size
    EXPECT_EQ(rgba->h, 720);
    // The layout is drawn: the logo (at 62% of the height) is not the backdrop of a corner.
    const auto pixel = [rgba](int x, int y) {
        const auto* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_NE(pixel(640, 720 - 446), pixel(4, 4));
    SDL_FreeSurface(rgba);
}

TEST_F(WindowLaunch, AWindowLoadsTheWindowModuleAndSdl) {
    LoaderReport report;
    auto launcher = Launcher({"--screen", "window", "--answer", "cancel"});
    EXPECT_EQ(launcher->Wait(60), kNoNetwork) << launcher->Stdout();
    const auto loaded = LoaderReport::Loaded(launcher->Stderr());
    EXPECT_TRUE(LoaderReport::Has(loaded, "libzelk_window.so"));
    EXPECT_TRUE(LoaderReport::Has(loaded, "libSDL2"));
}

TEST_F(WindowLaunch, WithoutTheWindowModuleTheWindowGivesWayNamingWhereItLooked) {
    // A copy of the launcher whose library folder has everything but the window module.
    const fs::path built = fs::path(kLauncher).parent_path();
    const fs::path copy = dir.Path() / "app";
    fs::create_directories(copy / "bin");
    fs::create_directories(copy / "lib");
    fs::copy_file(kLauncher, copy / "bin" / "zelk-launcher");
    fs::create_directory_symlink(built / "data", copy / "bin" / "data");
    for (const auto& entry : fs::directory_iterator(built / ".." / "lib")) {
        if (entry.path().filename() != "libzelk_window.so")
            fs::create_symlink(entry.path(), copy / "lib" / entry.path().filename());
    }
    ChildProcess launcher((copy / "bin" / "zelk-launcher").string(),
                          {"--data-path", (dir.Path() / "data").string(), "--network", "none", "--screen",
                           "window", "--answer", "cancel"});
    EXPECT_EQ(launcher.Wait(60), kNoNetwork) << launcher.Stderr();
    const std::string out = launcher.Stdout();
    EXPECT_NE(
        out.find("zelk-launcher: no window (the window module libzelk_window.so was not found (looked in " +
                 (copy / "lib").string()),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("screen: plain"), std::string::npos);
    EXPECT_NE(out.find("modules torn down: yes"), std::string::npos);
}

// Without a window the process never loads the window's libraries: not at start-up (the
// launcher and the engine do not need them), nor when the screen is chosen.
TEST(WindowLibraries, HeadlessAndTerminalLaunchesDoNotLoadThem) {
    DisplayEnvironment environment;
    ScratchDir dir;
    const std::string data = (dir.Path() / "data").string();
    const struct {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{"--headless", "--version"}, 0},
        {{"--help"}, 0},
        {{"--headless", "--data-path", data, "--network", "none", "--answer", "cancel"}, kNoNetwork},
        {{"--screen", "terminal", "--data-path", data, "--network", "none", "--answer", "cancel"},
         kNoNetwork},
    };
    for (const auto& [args, status] : rows) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        LoaderReport report;
        ChildProcess launcher(kLauncher, args);
        EXPECT_EQ(launcher.Wait(60), status) << launcher.Stdout();
        const auto loaded = LoaderReport::Loaded(launcher.Stderr());
        ASSERT_TRUE(LoaderReport::Has(loaded, "libzelk_engine.so")) << "no loader report";
        for (const char* library : kWindowLibraries)
            EXPECT_FALSE(LoaderReport::Has(loaded, library)) << library;
        EXPECT_FALSE(LoaderReport::Has(loaded, "libzelk_window.so"));
    }
}

TEST(WindowLaunchCommandLine, ScreenFlagsAreDocumentedAndWrongValuesAreUsageErrors) {
    ChildProcess help(kLauncher, {"--help"});
    ASSERT_EQ(help.Wait(20), 0);
    for (const char* part :
         {"--screen", "window", "terminal", "plain", "--screenshot FILE", "--screenshot-at"})
        EXPECT_NE(help.Stdout().find(part), std::string::npos) << part;

    const struct {
        std::vector<std::string> args;
        const char* line;
    } rows[] = {
        {{"--screen", "tv"}, "zelk-launcher: --screen takes window, terminal or plain, not tv"},
        {{"--screen"}, "zelk-launcher: option --screen needs a value"},
        {{"--screenshot-at", "soon"}, "zelk-launcher: --screenshot-at takes a number of seconds, not soon"},
        {{"--screenshot-at", "-1"}, "zelk-launcher: --screenshot-at takes a number of seconds, not -1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        ChildProcess p(kLauncher, row.args);
        EXPECT_EQ(p.Wait(20), 2);
        const std::string err = p.Stderr();
        EXPECT_EQ(err.substr(0, err.find('\n')), row.line);
        EXPECT_NE(err.find("usage: zelk-launcher"), std::string::npos);
    }
}

}  // namespace
