#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/fsm/launch/LaunchSettings.h"
#include "launcher/fsm/launch/detail/HotfixPackageUpdate.h"
#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/fsm/launch/tasks/CheckForceUpdate.h"
#include "launcher/fsm/launch/tasks/CheckHotfixUpdate.h"
#include "launcher/fsm/launch/tasks/EnterHotfix.h"
#include "launcher/fsm/launch/tasks/InitGame.h"
#include "launcher/ui/uilaunch/ForceUpdateEvent.h"
#include "launcher/ui/uilaunch/RefreshUILaunchEvent.h"
#include "launcher/ui/uilaunch/ShowProgressStepLaterEvent.h"
#include "launcher/ui/uilaunch/StartHotfixEvent.h"
#include "launcher/ui/uilaunch/UpdateDownloadStatsEvent.h"
#include "launcher/ui/uilaunch/UpdateProgressEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"
#include "support/LaunchTaskTest.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

namespace zelk::client::test {
namespace {

using plugins::assetbundle::BeginDownloadPackageEvent;
using plugins::assetbundle::DownloadingPackageEvent;
using plugins::assetbundle::NeedHotfixEvent;
using plugins::globalization::BuildinTextId;
using plugins::globalization::Globalizer;

std::string Buildin(int id) {
    return Globalizer::Instance()->GetBuildinGlobalizationText(id);
}

// ---- the game version of "__GameVersion" ------------------------------------------------

class GameVersion : public LaunchTest {};

TEST_F(GameVersion, FourPartsSetTheGameVersionsAndAnythingElseLeavesTheFallBacks) {
    const struct {
        const char* stored;  // nullptr: no preference
        const char* major;
        const char* minor;
        const char* whole;
        const char* line;
    } rows[] = {
        {"1.2.3.45", "1.2.3", "45", "1.2.3.45",
         "GameMajorVersion: 1.2.3, GameMinorVersion: 45, GameVersion: 1.2.3.45"},
        {"1..3.4", "1..3", "4", "1..3.4", "GameMajorVersion: 1..3"},
        {"1.2.3", "9", "8", "9.8.7", "Invalid game version type"},
        {"1.2.3.4.5", "9", "8", "9.8.7", "Invalid game version type"},
        {nullptr, "9", "8", "9.8.7", "No game version"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored : "(none)");
        ProjectConfig::Cache().Clear();
        ProjectConfig::SetConfig("major_version", "9");
        ProjectConfig::SetConfig("minor_version", "8");
        ProjectConfig::SetConfig("version", "9.8.7");
        engine::PlayerPrefs::DeleteAll();
        if (row.stored)
            engine::PlayerPrefs::SetString(InitGame::GameVersionPreference, row.stored);
        logs.clear();
        InitGame::InitGameVersion();
        EXPECT_EQ(ProjectConfig::GameMajorVersion(), row.major);
        EXPECT_EQ(ProjectConfig::GameMinorVersion(), row.minor);
        EXPECT_EQ(ProjectConfig::GameVersion(), row.whole);
        const bool invalid = std::string(row.line) == "Invalid game version type";
        EXPECT_TRUE(Logged(invalid ? engine::LogType::Error : engine::LogType::Log, row.line));
    }
}

TEST_F(GameVersion, InitGameAppliesTheApplicationSettingsAndCreatesTheCoreModulesInOrder) {
    StartFramework();
    EXPECT_TRUE(engine::Application::RunInBackground());
    EXPECT_EQ(engine::Application::BackgroundLoadingPriority(), engine::LoadingPriority::High);
    EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
    EXPECT_EQ(engine::Application::SleepTimeout(), engine::Application::NeverSleep);
    for (const char* module : {"LogService", "MainThreadTaskService", "EventManager", "ScheduleService",
                               "DelayTaskService", "RetryTaskService"}) {
        EXPECT_TRUE(Engine::Contains(std::string_view(module))) << module;
    }
}

// ---- the gateway address -----------------------------------------------------------------

class GatewayAddress : public LaunchTest {};

TEST_F(GatewayAddress, DomesticForTestAndDomesticChannelsInternationalForOverseasOnes) {
    core::BuildSettings::Set("GatewayHost", "cn.example:1");
    core::BuildSettings::Set("GatewayHostInternational", "intl.example:2");
    const struct {
        const char* channel;
        const char* url;
    } rows[] = {
        {"jrtt", "https://cn.example:1/game_gateway/api/gateway.php"},
        {"test", "https://cn.example:1/game_gateway/api/gateway.php"},
        {"google_play", "https://intl.example:2/game_gateway/api/gateway.php"},
        {"my_oversea_store", "https://intl.example:2/game_gateway/api/gateway.php"},
        {"demo", "https://cn.example:1/game_gateway/api/gateway.php"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channel);
        ProjectConfig::SetConfig("channel_id", row.channel);
        EXPECT_EQ(LaunchSettings::GatewayUrl(), row.url);
    }
    core::BuildSettings::Set("GatewayScheme", "http");  // the demo's loopback gateway
    EXPECT_EQ(LaunchSettings::GatewayUrl(), "http://cn.example:1/game_gateway/api/gateway.php");
    core::BuildSettings::Set("GatewayScheme", "ftp");  // anything else stays on TLS
    EXPECT_EQ(LaunchSettings::GatewayUrl(), "https://cn.example:1/game_gateway/api/gateway.php");
    core::BuildSettings::Clear();
}

// ---- store update --------------------------------------------------------------------------

class ForceUpdate : public LaunchTaskTest {
protected:
    void SetUp() override {
        LaunchTaskTest::SetUp();
        EventManager::Instance()->AddListener<ForceUpdateEvent>(EventListener(
            [this](IEventMessage& m) { urls.push_back(static_cast<ForceUpdateEvent&>(m).Url); }));
    }
    std::vector<std::string> urls;
};

TEST_F(ForceUpdate, TheStorePageIsRequiredOnlyForOlderApplicationsOrWithoutAVersion) {
    // The application reports 1.2.3.
    const struct {
        const char* forceUpdate;
        const char* requiredVersion;
        bool panel;
    } rows[] = {
        {"", "9.9.9", false},
        {"https://store/z", "1.2.3", false},
        {"https://store/z", "1.2.2", false},
        {"https://store/z", "1.2.4", true},
        {"https://store/z", "1.3.0", true},
        {"https://store/z", "", true},
        {"https://store/z", "not-a-version", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.forceUpdate) + " / " + row.requiredVersion);
        urls.clear();
        ProjectConfig::SetConfig("force_update", row.forceUpdate);
        ProjectConfig::SetConfig("force_update_version", row.requiredVersion);
        CheckForceUpdate task;
        auto run = task.Run();
        FramesFor(0.5f);
        EXPECT_EQ(run.IsCompleted(), !row.panel);
        if (run.IsCompleted()) {
            EXPECT_TRUE(run.Get());
        }
        EXPECT_EQ(urls, row.panel ? std::vector<std::string>{row.forceUpdate} : std::vector<std::string>{});
    }
}

TEST_F(ForceUpdate, RequiredUpdateHoldsTheLaunchForAnHourAndLonger) {
    ProjectConfig::SetConfig("force_update", "https://store/z");
    CheckForceUpdate task;
    auto run = task.Run();
    FramesFor(2 * 3600.0f, 60.0f);
    EXPECT_FALSE(run.IsCompleted());
    EXPECT_EQ(urls.size(), 1u);
}

TEST(CheckForceUpdateVersions, OlderMeansASmallerPackedVersion) {
    engine::ApplicationSettings settings;
    settings.version = "1.2.3";
    engine::Application::Configure(settings);
    EXPECT_TRUE(CheckForceUpdate::Check("1.3.0"));
    EXPECT_TRUE(CheckForceUpdate::Check("1.2.4"));
    EXPECT_FALSE(CheckForceUpdate::Check("1.2.3"));
    EXPECT_FALSE(CheckForceUpdate::Check("1.1.99"));
}

// ---- content update ------------------------------------------------------------------------

// Stands in for the asset package system's update: posts what it found missing, waits for
// the go-ahead, reports progress and ends with the outcome the test gives.
class FakePackageUpdate : public plugins::assetbundle::IPackageUpdate {
public:
    struct Script {
        plugins::assetbundle::AssetPackageUpdater::Failure failure;  // of a failed run
        int64_t bytes = 0;
        int64_t files = 0;
        std::vector<bool> outcomes;  // one per run, the last one repeats
        int runs = 0;
        bool goAhead = false;
    };
    explicit FakePackageUpdate(std::shared_ptr<Script> script) : _script(std::move(script)) {}
    int Order() const override { return 0; }
    plugins::assetbundle::AssetPackageUpdater::Failure LastFailure() const override {
        return _script->failure;
    }
    async::Task<bool> Run() override {
        auto script = _script;
        const bool outcome =
            script->outcomes.at(std::min<std::size_t>(script->runs, script->outcomes.size() - 1));
        ++script->runs;
        script->goAhead = false;
        NeedHotfixEvent need;
        need.TotalDownloadBytes = script->bytes;
        need.TotalDownloadCount = script->files;
        EventManager::Instance()->PostMessage(std::move(need));
        // Waits for the go-ahead in steps, as the real update does (the engine's tear-down
        // ends the wait).
        const EventListener onGo([script](IEventMessage&) { script->goAhead = true; });
        EventManager::Instance()->AddListener<BeginDownloadPackageEvent>(onGo);
        while (!script->goAhead)
            co_await Engine::Delay(100);
        EventManager::Instance()->RemoveListener<BeginDownloadPackageEvent>(onGo);
        DownloadingPackageEvent progress;
        progress.TotalDownloadBytes = script->bytes;
        progress.CurrentDownloadBytes = script->bytes / 2;
        EventManager::Instance()->SendMessage(progress);
        co_return outcome;
    }

private:
    std::shared_ptr<Script> _script;
};

class HotfixUpdate : public LaunchTaskTest {
protected:
    void SetUp() override {
        LaunchTaskTest::SetUp();
        ProjectConfig::SetConfig("hot_fix", "http://127.0.0.1:1/content/");
        script = std::make_shared<FakePackageUpdate::Script>();
        script->outcomes = {true};
        EventManager::Instance()->AddListener<StartHotfixEvent>(
            EventListener([this](IEventMessage&) { ++startEvents; }));
        EventManager::Instance()->AddListener<UpdateProgressEvent>(EventListener(
            [this](IEventMessage& m) { progress.push_back(static_cast<UpdateProgressEvent&>(m)); }));
    }
    std::shared_ptr<CheckHotfixUpdate> Task() {
        return std::make_shared<CheckHotfixUpdate>(
            [this] { return std::make_shared<FakePackageUpdate>(script); });
    }
    std::shared_ptr<FakePackageUpdate::Script> script;
    std::vector<UpdateProgressEvent> progress;
    int startEvents = 0;
};

TEST_F(HotfixUpdate, ALargeDownloadOverMobileDataAsksFirstAndOtherwiseStartsAtOnce) {
    constexpr int64_t MB = 1'048'576;
    const struct {
        int64_t bytes;
        engine::InternetReachability network;
        bool asks;
        int limit = 50;
    } rows[] = {
        {49 * MB, engine::InternetReachability::MobileData, false},
        {50 * MB - 1, engine::InternetReachability::MobileData, false},
        {50 * MB, engine::InternetReachability::MobileData, true},
        {500 * MB, engine::InternetReachability::LocalNetwork, false},
        {500 * MB, engine::InternetReachability::NotReachable, false},
        {0, engine::InternetReachability::MobileData, false},
        // A limit of 0 asks for any download over mobile data, never for nothing.
        {0, engine::InternetReachability::MobileData, false, 0},
        {1, engine::InternetReachability::MobileData, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.bytes) + " bytes, limit " + std::to_string(row.limit));
        ProjectConfig::SetConfig("hot_fix_pop_limit", row.limit);
        panels.clear();
        startEvents = 0;
        script->bytes = row.bytes;
        engine::Application::SetReachabilityOverride(row.network);
        auto task = Task();
        auto run = task->Run();
        ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted() || !panels.empty(); }));
        if (row.asks) {
            ASSERT_EQ(panels.size(), 1u);
            EXPECT_FALSE(script->goAhead);
            EXPECT_EQ(panels[0].Title, Buildin(BuildinTextId::Tips));
            const std::string content = Buildin(BuildinTextId::HotUpdateConfirm);
            // The megabytes rounded up: a byte is "1", not "0".
            const std::string shown = row.bytes == 1 ? "1" : "50";
            EXPECT_EQ(panels[0].Content, content.substr(0, content.find("{0}")) + shown +
                                             content.substr(content.find("{0}") + 3));
            EXPECT_EQ(panels[0].ConfirmBtnContent, Buildin(BuildinTextId::BtnConfirm));
            panels[0].ConfirmAction();
            ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
            EXPECT_TRUE(Logged(engine::LogType::Log, "开始下载热更新。。。"));
        }
        EXPECT_TRUE(run.Get());
        EXPECT_TRUE(script->goAhead);
        EXPECT_EQ(startEvents, 1);
    }
}

// The version check and the content check run in one frame: the screen's tip ends as the
// later step's, not the earlier one's delivered late.
TEST_F(HotfixUpdate, TipsShowInTheOrderTheLaunchGivesThem) {
    std::vector<std::string> tips;
    EventManager::Instance()->AddListener<RefreshUILaunchEvent>(EventListener([&](IEventMessage& m) {
        if (const auto& tip = static_cast<RefreshUILaunchEvent&>(m).Tips)
            tips.push_back(*tip);
    }));
    CheckForceUpdate force;
    auto checked = force.Run();
    ASSERT_TRUE(checked.IsCompleted());
    auto task = Task();
    auto run = task->Run();
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    EXPECT_EQ(tips, (std::vector<std::string>{Buildin(BuildinTextId::CheckVersion),
                                              Buildin(BuildinTextId::CheckHotUpdate)}));
}

// The limit comes from the remote configuration; a value that is not a whole number must
// not stall the update, which waits for the go-ahead of this decision.
TEST_F(HotfixUpdate, ALimitOfTheWrongTypeFallsBackToFiftyMegabytes) {
    ProjectConfig::SetConfig("hot_fix_pop_limit", "ten");
    engine::Application::SetReachabilityOverride(engine::InternetReachability::MobileData);
    for (const int64_t megabytes : {49, 50}) {
        SCOPED_TRACE(megabytes);
        panels.clear();
        script->bytes = megabytes * 1'048'576;
        auto task = Task();
        auto run = task->Run();
        ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted() || !panels.empty(); }));
        EXPECT_EQ(panels.empty(), megabytes < 50);
    }
    EXPECT_TRUE(Logged(engine::LogType::Warning, "hot_fix_pop_limit is not a whole number"));
}

TEST_F(HotfixUpdate, CancellingTheMobileDataQuestionQuits) {
    script->bytes = 80 * 1'048'576;
    engine::Application::SetReachabilityOverride(engine::InternetReachability::MobileData);
    auto task = Task();
    auto run = task->Run();
    ASSERT_TRUE(FramesUntil([&] { return !panels.empty(); }));
    panels[0].CancelAction();
    EXPECT_TRUE(engine::FrameLoop::QuitRequested());
    FramesFor(0.5f);
    EXPECT_FALSE(run.IsCompleted());
    EXPECT_FALSE(script->goAhead);
}

TEST_F(HotfixUpdate, NoContentUpdateWithoutHotFixOrInADevelopmentBuild) {
    for (bool development : {false, true}) {
        SCOPED_TRACE(development);
        auto settings = Settings();
        settings.resourcesPath = DemoResources();
        settings.developmentBuild = development;
        engine::Application::Configure(settings);
        ProjectConfig::SetConfig("hot_fix", development ? "http://127.0.0.1:1/content/" : "");
        script->runs = 0;
        auto task = Task();
        auto run = task->Run();
        ASSERT_TRUE(run.IsCompleted());
        EXPECT_TRUE(run.Get());
        EXPECT_EQ(script->runs, 0);
        EXPECT_TRUE(Logged(engine::LogType::Log, "不需要热更新。。。"));
    }
}

// The package system's kind of failure picks the panel's text and support code (never the
// error's words); each retry waits longer, and a retry runs the whole update again.
TEST_F(HotfixUpdate, AFailedUpdateTellsItsKindAndItsRetryBacksOffAndRunsTheWholeUpdateAgain) {
    using assetpkg::FailureKind;
    const struct {
        FailureKind kind;
        int64_t bytesLeft;
        int text;
        std::string filled;  // the text's {0}
        std::string code;
        int delay;
    } rows[] = {
        {FailureKind::Network, 0, BuildinTextId::NetworkError, "", "E-101", 1},
        {FailureKind::RefusedSignature, 0, BuildinTextId::ContentNotVerified, "", "E-301", 2},
        {FailureKind::Rollback, 0, BuildinTextId::ContentNotVerified, "", "E-302", 4},
        {FailureKind::Expired, 0, BuildinTextId::ContentNotVerified, "", "E-303", 8},
        {FailureKind::DiskFull, 3 * 1'048'576 - 5, BuildinTextId::NotEnoughStorage, "3", "E-401", 16},
        {FailureKind::HttpStatus, 0, BuildinTextId::ServerRefused, "", "E-204", 30},
        {FailureKind::NotInitialized, 0, BuildinTextId::GameFilesIncomplete, "", "E-502", 30},
    };
    script->bytes = 1000;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        panels.clear();
        script->runs = 0;
        startEvents = 0;
        script->outcomes = {false, true};
        // The words say "network" whatever the kind: only the kind may count.
        script->failure = {"DefaultPackage", row.kind, "network words that mean nothing", row.bytesLeft};
        auto task = Task();
        auto run = task->Run();
        ASSERT_TRUE(FramesUntil([&] { return !panels.empty(); }));
        EXPECT_EQ(script->runs, 1);
        EXPECT_EQ(panels[0].Content,
                  launch_detail::FormatText(Buildin(row.text), row.filled) + "(" + row.code + ")");
        EXPECT_EQ(panels[0].SupportCode, row.code);
        EXPECT_EQ(panels[0].ConfirmDelaySeconds, row.delay);
        EXPECT_EQ(panels[0].ConfirmBtnContent, Buildin(BuildinTextId::BtnRetry));
        EXPECT_EQ(panels[0].CancelBtnContent, Buildin(BuildinTextId::BtnCancel));
        EXPECT_TRUE(Logged(engine::LogType::Error, "Launch failed: "));
        EXPECT_TRUE(Logged(engine::LogType::Error, row.code + ": DefaultPackage: network words"));
        EXPECT_FALSE(run.IsCompleted());
        panels[0].ConfirmAction();
        ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
        EXPECT_TRUE(run.Get());
        EXPECT_EQ(script->runs, 2);
        EXPECT_EQ(startEvents, 2);  // the go-ahead was given again
    }
    EXPECT_EQ(LaunchOutcome::ExitStatus(), 14);  // the last failure, the game not entered yet
}

TEST_F(HotfixUpdate, DownloadProgressBecomesTheBarAndTheTipAndEndsFullWithTheFiguresHidden) {
    std::vector<UpdateDownloadStatsEvent> stats;
    EventManager::Instance()->AddListener<UpdateDownloadStatsEvent>(
        EventListener([&](IEventMessage& m) { stats.push_back(static_cast<UpdateDownloadStatsEvent&>(m)); }));
    script->bytes = 1000;
    auto task = Task();
    auto run = task->Run();
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    // The fake's one report, then the end of the download shown by the task itself (a
    // short download's last reports come after the handlers are gone).
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_FLOAT_EQ(progress[0].Progress, 0.5f);
    EXPECT_EQ(progress[0].Tips, Buildin(BuildinTextId::DownloadHotUpdateRes) + " 50%");
    EXPECT_FLOAT_EQ(progress[1].Progress, 1.0f);
    EXPECT_EQ(progress[1].Tips, Buildin(BuildinTextId::DownloadHotUpdateRes) + " 100%");
    EXPECT_TRUE(Logged(engine::LogType::Log, "下载热更新500/1000"));
    EXPECT_TRUE(Logged(engine::LogType::Log, "下载热更新1000/1000"));
    EXPECT_TRUE(Logged(engine::LogType::Log, "需要热更... 大小: 0KB, 文件个数: 0 "));
    // No rate from the first report (nothing to measure it over yet); the figures go at the end.
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].BytesPerSecond, 0);
    EXPECT_LT(stats[0].SecondsLeft, 0);
    EXPECT_EQ(stats[2].TotalBytes, 0);

    // The handlers are gone once the update succeeded.
    DownloadingPackageEvent late;
    late.TotalDownloadBytes = 10;
    late.CurrentDownloadBytes = 1;
    EventManager::Instance()->SendMessage(late);
    EXPECT_EQ(progress.size(), 2u);
}

// Reports come per few kilobytes; the log gets one line a second at most, and the last.
TEST_F(HotfixUpdate, ProgressIsLoggedAtMostOnceASecondAndAtTheEnd) {
    auto task = Task();
    for (int64_t done = 1; done <= 200; ++done) {
        DownloadingPackageEvent report;
        report.TotalDownloadBytes = 200;
        report.CurrentDownloadBytes = done;
        task->OnDownloadingPackage(report);
    }
    int lines = 0;
    for (const auto& log : LogsOfType(engine::LogType::Log))
        lines += log.condition.find("下载热更新") != std::string::npos ? 1 : 0;
    EXPECT_LE(lines, 3);  // the first, perhaps one a second later, the last
    EXPECT_TRUE(Logged(engine::LogType::Log, "下载热更新1/200"));
    EXPECT_TRUE(Logged(engine::LogType::Log, "下载热更新200/200"));
}

TEST(HotfixProgressTip, TheTextThenASpaceThenTheBarsWholePercent) {
    const struct {
        float fraction;
        const char* tip;
    } rows[] = {{0.123f, "D 12%"}, {0.57f, "D 57%"},  {0.0f, "D 0%"},   {1.0f, "D 100%"},
                {0.125f, "D 12%"}, {0.405f, "D 40%"}, {0.999f, "D 99%"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fraction);
        // The number after a space, as the bar's own percentage shows the same fraction.
        EXPECT_EQ(CheckHotfixUpdate::ProgressTip("D", row.fraction), row.tip);
        EXPECT_EQ(std::string("D ") + std::to_string(launch_detail::WholePercent(row.fraction)) + "%",
                  row.tip);
    }
    EXPECT_EQ(CheckHotfixUpdate::ProgressTip("D ", 0.5f), "D 50%");
}

// The real content update task, with no asset system started: its package is missing.
TEST_F(HotfixUpdate, AnUpdateWithoutItsPackageIsAFailedUpdate) {
    auto task = std::make_shared<CheckHotfixUpdate>(&launch_detail::MakeHotfixPackageUpdate);
    auto run = task->Run();
    ASSERT_TRUE(FramesUntil([&] { return !panels.empty(); }));
    EXPECT_EQ(panels[0].Content, Buildin(BuildinTextId::GameFilesIncomplete) + "(E-502)");
    EXPECT_TRUE(Logged(engine::LogType::Error, "Invalid package: DefaultPackage"));
    EXPECT_FALSE(run.IsCompleted());
}

// ---- entering the hot-update code ----------------------------------------------------------

class EnterEntry : public LaunchTaskTest {};

TEST_F(EnterEntry, PlacesACopyOfTheEntryTemplateThroughTheResourceManager) {
    auto settings = Settings();  // a resources folder of the test's own, with an entry object
    engine::Application::Configure(settings);
    WriteResource(
        "Prefab/Entry.template",
        R"({"name":"Entry","children":[{"name":"Game","components":[{"type":"Text","text":"in"}]}]})");
    Engine::CreateModule<resource::ResourceManager>();
    std::vector<std::string> steps;
    EventManager::Instance()->AddListener<ShowProgressStepLaterEvent>(EventListener([&](IEventMessage& m) {
        steps.push_back(static_cast<ShowProgressStepLaterEvent&>(m).ProgressStepMsg);
    }));
    EnterHotfix task;
    auto run = task.Run();
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    EXPECT_TRUE(run.Get());
    EXPECT_EQ(steps, std::vector<std::string>{Buildin(BuildinTextId::EnterGame)});
    EXPECT_NE(engine::GameObject::Find("Entry/Game"), nullptr);
}

TEST_F(EnterEntry, AMissingEntryOrResourceManagerEscapesTheTask) {
    {
        EnterHotfix task;
        auto run = task.Run();
        ASSERT_TRUE(run.IsCompleted());
        EXPECT_THROW(run.Get(), core::InvalidOperationException);
    }
    Engine::CreateModule<resource::ResourceManager>();
    engine::Application::Configure(Settings());  // no Prefab/Entry there
    EnterHotfix task;
    auto run = task.Run();
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    // The content has no entry: the game files are incomplete (the launch's panel of that kind).
    try {
        (void)run.Get();
        ADD_FAILURE() << "no error";
    } catch (const LaunchFailureError& e) {
        EXPECT_EQ(e.Failure().Kind, LaunchFailureKind::GameFilesIncomplete);
        EXPECT_EQ(e.Failure().SupportCodeText(), "E-507");
    }
}

}  // namespace
}  // namespace zelk::client::test
