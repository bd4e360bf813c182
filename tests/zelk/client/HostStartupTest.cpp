/*
 * Checks both ends of host start-up: turning command-line arguments into options, and one Start
 * call that loads the build settings, applies the frame rate and leaves the core modules
 * registered. The first test uses the client fixture for its root folder. The second only parses
 * arguments, so it runs without one.
 */
#include "zelk/client/HostStartup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ClientTest.h"
#include "support/ScratchDir.h"
#include "zelk/core/base/BuildSettings.h"

namespace zelk::client {
namespace {

class HostStartupTest : public test::ClientTest {};

TEST_F(HostStartupTest, OneCallReadsTheBuildSettingsAndStartsTheEngineWithItsCoreModules) {
    std::filesystem::create_directories(root / "builtin");
    core::test::ScratchDir::WriteAll((root / "builtin" / "BuildSettings.json").string(),
                                     R"({"DesKey": "from-file"})");
    // The settings live in static state, so a "DesKey" loaded earlier could otherwise satisfy the
    // check below without the file being read.
    core::BuildSettings::Clear();
    HostStartup::Options options;
    options.Application = Settings();
    options.TargetFrameRate = 30;
    HostStartup::Start(options);

    EXPECT_EQ(core::BuildSettings::Get("DesKey"), "from-file");
    EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
    for (const char* module : {"LogService", "MainThreadTaskService", "EventManager", "ScheduleService",
                               "DelayTaskService", "RetryTaskService"}) {
        EXPECT_TRUE(Engine::Contains(std::string_view(module))) << module;
    }
}

TEST(HostStartupCommandLine, DataPathOptionSetsTheDataFolder) {
    const char* argv[] = {"host", "--verbose", "--data-path", "/tmp/zelk-data"};
    const auto options = HostStartup::FromCommandLine(4, const_cast<char**>(argv));
    EXPECT_EQ(options.Application.persistentDataPath, "/tmp/zelk-data");
    // A count of 1 covers only the program name, so the path stays empty although argv still holds
    // the option: the count bounds the scan.
    EXPECT_TRUE(
        HostStartup::FromCommandLine(1, const_cast<char**>(argv)).Application.persistentDataPath.empty());
}

}  // namespace
}  // namespace zelk::client
