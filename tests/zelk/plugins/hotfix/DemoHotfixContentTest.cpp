// The demo's hot-update content, built against the installed framework, through the
// launch task and on to the end of the game. Runs from the SDK test
// (tests/sdk/InstallAndBuildDemo.cmake), which builds the content and names its folder in
// ZELK_DEMO_CONTENT_DIR; disabled in the plain test run, which has no content.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "launcher/fsm/launch/tasks/InitHotfixRuntime.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Resources.h"
#include "support/AssemblyAssets.h"
#include "support/ClientTest.h"
#include "support/CodeModules.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/log/LogService.h"
#include "zelk/client/core/services/DelayTaskService.h"
#include "zelk/client/core/services/MainThreadTaskService.h"
#include "zelk/client/core/services/RetryTaskService.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::client {
namespace {

using core::ELogLevel;

// Reads a file unchanged, hence the binary mode. A missing file is recorded as a failure and gives
// an empty vector; the caller goes on.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DemoHotfixContent : public test::ClientTest {};

// GoogleTest skips names starting with DISABLED_ unless it is told to run disabled tests, which
// the plain run does not do.
TEST_F(DemoHotfixContent, DISABLED_LaunchLoadsTheTwelveModulesAndTheGameRunsToItsEnd) {
    const char* dir = std::getenv("ZELK_DEMO_CONTENT_DIR");
    // Has to stop the test before the next line, as a path cannot be built from a null pointer.
    ASSERT_NE(dir, nullptr) << "run by the SDK test, which builds the content";
    const std::filesystem::path content(dir);

    // The servers the game talks to: the time endpoint and the log upload.
    core::test::LocalHttpServer server;
    // Atomic because the server handles requests on its own threads while the test reads the count
    // on this one.
    std::atomic<int> uploads{0};
    server.Server().Get("/time", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1767225600000", "text/plain");
    });
    server.Server().Post("/upload.php", [&](const httplib::Request&, httplib::Response& res) {
        ++uploads;
        res.set_content("ok", "text/plain");
    });
    // Started after both handlers are registered and before its URLs are handed to the
    // configuration.
    server.Start();

    core::test::LogCapture log;
    test::SetHotfixBuildSettings();
    ProjectConfig::SetConfig("server_list", server.Url(""));
    auto started = Engine::Initialize(false);
    // Get waits for the result and passes on an error, so a failed start ends the test here.
    started.Get();
    LogService::CreateParam logParam;
    // Sends the log upload to the local server, where the handler above counts it.
    logParam.UploadLogUrl = server.Url("/upload.php");
    Engine::CreateModule<LogService>(logParam);
    Engine::CreateModule<MainThreadTaskService>();
    Engine::CreateModule<EventManager>();
    Engine::CreateModule<ScheduleService>();
    Engine::CreateModule<DelayTaskService>();
    Engine::CreateModule<RetryTaskService>();

    // The assets as the content build stores them.
    auto loader = std::make_shared<test::AssemblyLoader>();
    // Each built module is signed with the test key under an identity made from its file name, and
    // only then put into stored form. The file name is also the name under which the loader serves
    // it.
    for (const auto& entry : std::filesystem::directory_iterator(content / "modules")) {
        const std::string name = entry.path().filename().string();
        loader->Add(name, test::StoredHotfixBytes(coderuntime::MakeSignedModule(
                              ReadFile(entry.path()), coderuntime::test::TestIdentity(name),
                              coderuntime::test::TestPrivateKey())));
    }
    for (const auto& entry : std::filesystem::directory_iterator(content / "metadata")) {
        // Metadata files are handed over as they were read, without a signature or the stored
        // form.
        loader->Add(entry.path().filename().string(), ReadFile(entry.path()));
    }
    Engine::CreateModule<resource::ResourceManager>(resource::ResourceManager::CreateParam{loader});

    ::InitHotfixRuntime task;
    auto run = task.Run();
    // The assets arrive in the reverse of the requested order, which must not affect the result.
    // No frames are stepped, so the task has to be complete as soon as the last one is in.
    loader->CompleteAllReversed();
    ASSERT_TRUE(run.IsCompleted());
    EXPECT_TRUE(run.Get());
    for (const auto& name : ::InitHotfixRuntime::AOTMetaAssemblyNames) {
        EXPECT_TRUE(
            log.Contains(ELogLevel::Info, "LoadMetadataForAOTAssembly: " + name + ". mode: Superset ret: Ok"))
            << name;
    }
    EXPECT_TRUE(log.Contains(ELogLevel::Info, "RuntimeInitializeOnLoadMethod methodArr: 2"));
    EXPECT_TRUE(log.Contains(ELogLevel::Info, "RuntimeInitializeOnLoadMethod method: DispatcherCount"));
    EXPECT_TRUE(log.Contains(ELogLevel::Info, "Zelk.Client.SDK: TikTok registered (9 SDKs)"));
    // This type comes from a hot-update module, so finding it shows that the module's types were
    // registered.
    ASSERT_NE(core::CommonUtils::GetType("Hotfix.GameEntry"), nullptr);

    // EnterHotfix's part: the entry object, whose component lives in the Hotfix module.
    const std::vector<uint8_t> entry = ReadFile(content / "Resources/Prefab/Entry.template");
    // The template is copied into the test's resources, since Resources::Load looks there and not
    // in the content folder.
    WriteResource("Prefab/Entry.template", std::string(entry.begin(), entry.end()));
    ASSERT_NE(engine::Instantiate(engine::Resources::Load<engine::ObjectTemplate>("Prefab/Entry")), nullptr);
    // The limit keeps a game that never quits from hanging the test: 2000 frames are 40 s of game
    // time and at least 10 s of real time.
    for (int frame = 0; frame < 2000 && !engine::FrameLoop::QuitRequested(); ++frame) {
        engine::FrameLoop::Step(0.02f);                             // 3 s of game time take about 150 frames
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the timer runs on real time
    }
    // Tells a real quit from a loop that ended at the frame limit.
    EXPECT_TRUE(engine::FrameLoop::QuitRequested());
    // Each line is looked up by itself, so this proves that the steps happened but not in which
    // order. The server time is the value the /time handler returned.
    for (const char* line :
         {"Hotfix: the game has control", "Hotfix: DemoGameModule created", "Hotfix: project ",
          "Hotfix: launch number 1 (key-value store)", "Hotfix: score event of 10 points",
          "Hotfix: score event of 20 points", "Hotfix: timer tick 3", "Hotfix: server time 1767225600000",
          "Hotfix: log upload finished", "Hotfix: demo time is up, quitting"}) {
        EXPECT_TRUE(log.Contains(ELogLevel::Info, line)) << line;
    }
    // Exactly one upload: a repeated one would fail here as much as a missing one.
    EXPECT_EQ(uploads.load(), 1);
    EXPECT_TRUE(log.Texts(ELogLevel::Error).empty());
}

}  // namespace
}  // namespace zelk::client
