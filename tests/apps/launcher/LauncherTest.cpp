// zelk-launcher and zelk-devserver as child processes: the command-line manners, and
// launches against a development server on 127.0.0.1 (each test its own port and its own
// copy of the built-in files pointing at it).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/LocalHttpServer.h"
#include "support/ScratchDir.h"

namespace {

using zelk::core::test::ChildProcess;
using zelk::core::test::ScratchDir;
namespace fs = std::filesystem;

const std::string kLauncher = ZELK_LAUNCHER_BIN;
const std::string kDevServer = ZELK_DEVSERVER_BIN;

fs::path BuiltLauncherData() {
    return fs::path(kLauncher).parent_path() / "data";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

nlohmann::json ReadJson(const fs::path& file) {
    return nlohmann::json::parse(ScratchDir::ReadText(file.string()));
}
void WriteJson(const fs::path& file, const nlohmann::json& value) {
    ScratchDir::WriteAll(file.string(), value.dump(2));
}

TEST(LauncherCommandLine, HelpExplainsEveryFlagAndTheExitCodesAndStartsNothing) {
    ChildProcess p(kLauncher, {"--help", "--data-path", "/nonexistent/never-created"});
    ASSERT_EQ(p.Wait(20), 0);
    const std::string out = p.Stdout();
    for (const char* part : {"--data-path", "--builtin-path", "--network", "--language", "--headless",
                             "--answer", "--version", "130", "143", "~/.local/share/com.zelk.game"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part;
    }
    EXPECT_FALSE(fs::exists("/nonexistent/never-created"));

    ChildProcess v(kLauncher, {"--version"});
    ASSERT_EQ(v.Wait(20), 0);
    EXPECT_EQ(v.Stdout(), "zelk-launcher 1.0.0\n");
}

TEST(LauncherCommandLine, AWrongCommandLinePrintsTheUsageAndExits2) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } rows[] = {
        {{"--bogus"}, "zelk-launcher: unknown option --bogus"},
        {{"--data-path"}, "zelk-launcher: option --data-path needs a value"},
        {{"--headless", "--language"}, "zelk-launcher: option --language needs a value"},
        {{"--network", "wifi"}, "zelk-launcher: --network takes mobile, local or none, not wifi"},
        {{"--answer", "maybe"}, "zelk-launcher: --answer takes confirm or cancel, not maybe"},
        {{"stray"}, "zelk-launcher: unknown option stray"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        ChildProcess p(kLauncher, row.args);
        EXPECT_EQ(p.Wait(20), 2);
        const auto lines = Lines(p.Stderr());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], row.line);
        EXPECT_TRUE(lines[1].starts_with("usage: zelk-launcher"));
        EXPECT_EQ(p.Stdout(), "");
    }
}

// A launch of the real launcher with a copy of its built-in files, pointed at a gateway.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(BuiltLauncherData(), Builtin(), fs::copy_options::recursive);
        WriteRemoteConfig({{"server_list", "ws://a?career=ws://b"}, {"hot_fix", ""}});
    }
    fs::path Builtin() const { return dir.Path() / "builtin"; }
    fs::path Data() const { return dir.Path() / "data"; }
    fs::path RemoteConfig() const { return dir.Path() / "remote.json"; }
    void WriteRemoteConfig(const nlohmann::json& config) const { WriteJson(RemoteConfig(), config); }

    /// Starts zelk-devserver on a free port and points the built-in files at it.
    void StartDevServer(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--config",         RemoteConfig().string(),
                                      "--build-settings", (Builtin() / "BuildSettings.json").string(),
                                      "--port",           "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<ChildProcess>(kDevServer, args);
        ASSERT_TRUE(server->WaitForOutput("listening on", 20)) << server->Stderr();
        std::smatch m;
        const std::string out = server->Stdout();
        ASSERT_TRUE(std::regex_search(out, m, std::regex("127\\.0\\.0\\.1:(\\d+)")));
        PointGatewayAt("127.0.0.1:" + m[1].str());
    }
    void PointGatewayAt(const std::string& host) const {
        auto settings = ReadJson(Builtin() / "BuildSettings.json");
        settings["GatewayHost"] = host;
        settings["GatewayHostInternational"] = host;
        settings["GatewayScheme"] = "http";
        WriteJson(Builtin() / "BuildSettings.json", settings);
    }
    std::unique_ptr<ChildProcess> Launcher(std::vector<std::string> extra) const {
        std::vector<std::string> args{"--data-path", Data().string(), "--builtin-path", Builtin().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(kLauncher, args);
    }
    std::string LogFile() const { return ScratchDir::ReadText((Data() / "zelk.log").string()); }
    void TearDown() override {
        if (server) {
            server->Signal(SIGTERM);
            EXPECT_EQ(server->Wait(20), 0);
        }
    }

    ScratchDir dir;
    std::unique_ptr<ChildProcess> server;
};

TEST_F(Launch, AnUnusableDataFolderEndsWithOneLineAndExit1) {
    ScratchDir::WriteAll((dir.Path() / "a-file").string(), "x");
    for (const fs::path& folder : {dir.Path() / "a-file", dir.Path() / "a-file" / "below"}) {
        SCOPED_TRACE(folder.string());
        ChildProcess p(kLauncher,
                       {"--data-path", folder.string(), "--builtin-path", Builtin().string(), "--headless"});
        EXPECT_EQ(p.Wait(20), 1);
        const auto lines = Lines(p.Stderr());
        ASSERT_EQ(lines.size(), 1u) << p.Stderr();
        EXPECT_TRUE(
            lines[0].starts_with("zelk-launcher: cannot use the data folder " + folder.string() + ": "))
            << lines[0];
        EXPECT_EQ(p.Stderr().find("terminate called"), std::string::npos);
    }
}

TEST_F(Launch, AConfigurationValueOfTheWrongTypeEndsWithOneLineNamingTheFile) {
    const fs::path project = Builtin() / "Resources" / "ProjectConfig.json";
    const fs::path settings = Builtin() / "BuildSettings.json";
    const auto originalProject = ReadJson(project);
    const auto originalSettings = ReadJson(settings);
    const struct {
        fs::path file;
        const char* key;
        nlohmann::json value;
        std::string reason;
    } rows[] = {
        {project, "pack_id", "seven", "\"pack_id\" must be a whole number, not text"},
        {project, "channel_id", 12, "\"channel_id\" must be text, not a whole number"},
        {project, "iap_enable", "yes", "\"iap_enable\" must be true or false, not text"},
        {settings, "DesKey", 8, "\"DesKey\" must be text, not a whole number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        WriteJson(project, originalProject);
        WriteJson(settings, originalSettings);
        auto changed = ReadJson(row.file);
        changed[row.key] = row.value;
        WriteJson(row.file, changed);
        auto p = Launcher({"--headless"});
        EXPECT_EQ(p->Wait(20), 1);
        EXPECT_EQ(Lines(p->Stderr()),
                  std::vector<std::string>{"zelk-launcher: " + row.file.string() + ": " + row.reason});
    }
    WriteJson(settings, originalSettings);
    ScratchDir::WriteAll(project.string(), "{ not json");
    auto p = Launcher({"--headless"});
    EXPECT_EQ(p->Wait(20), 1);
    EXPECT_TRUE(p->Stderr().starts_with("zelk-launcher: " + project.string() + ": not valid JSON"));
}

TEST_F(Launch, RunsTheLaunchStepsInOrderWithTheBarsShareOfEach) {
    StartDevServer();
    auto p = Launcher({"--headless", "--answer", "confirm"});
    ASSERT_TRUE(p->WaitForOutput("Begin Run Task: EnterHotfix", 60)) << p->Stdout();
    p->Wait(30);
    const std::string out = p->Stdout();
    std::size_t at = 0;
    for (const char* step :
         {"UpdateFakeProgressEvent 0.1", "远端配置结果解析", "UpdateFakeProgressEvent 0.15",
          "UpdateFakeProgressEvent 0.25", "不需要热更新", "UpdateFakeProgressEvent 0.35"}) {
        at = out.find(step, at);
        EXPECT_NE(at, std::string::npos) << step;
    }
}

// A run that is waiting (here: retrying a gateway that refuses) ends on SIGTERM and
// SIGINT with the engine's tear-down and a complete log file.
TEST_F(Launch, SigtermAndSigintEndTheRunWithTheTearDown) {
    StartDevServer({"--code", "5"});
    for (const auto& [signal, status, name] :
         {std::tuple{SIGTERM, 143, "SIGTERM"}, std::tuple{SIGINT, 130, "SIGINT"}}) {
        SCOPED_TRACE(name);
        fs::remove_all(Data());
        auto p = Launcher({"--headless", "--answer", "confirm"});
        ASSERT_TRUE(p->WaitForOutput("try count: 1", 60)) << p->Stdout();
        p->Signal(signal);
        EXPECT_EQ(p->Wait(30), status) << p->Stderr();
        const std::string log = LogFile();  // torn down and flushed
        EXPECT_NE(log.find(std::string("zelk-launcher: ") + name + " received, shutting down"),
                  std::string::npos);
        EXPECT_NE(p->Stdout().find("Launch stopped by the application's end"), std::string::npos)
            << p->Stdout();
        EXPECT_EQ(p->Stderr().find("LeakSanitizer"), std::string::npos);
    }
}

TEST_F(Launch, GatewayCode5ThreeTimesShowsTheNetworkErrorPanelAndCancelQuits) {
    StartDevServer({"--code", "5"});
    auto p = Launcher({"--answer", "cancel", "--language", "en-GB"});
    EXPECT_EQ(p->Wait(60), 0);
    const std::string out = p->Stdout();
    EXPECT_NE(out.find("try count: 2"), std::string::npos);
    EXPECT_EQ(out.find("try count: 3"), std::string::npos);
    EXPECT_NE(
        out.find(
            "zelk-launcher: panel \"Tips\": The network is not available. Please check your connection.(5)"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("panel answered with cancel"), std::string::npos);
    EXPECT_EQ(out.find("CheckForceUpdate"), std::string::npos);  // the launch never went on
}

TEST_F(Launch, AGatewayThatDoesNotAnswerShowsMinusOneInTheLanguageOfTheDevice) {
    PointGatewayAt("127.0.0.1:" + std::to_string(zelk::core::test::LocalHttpServer::ClosedPort()));
    auto p = Launcher({"--answer", "cancel", "--language", "zh-Hant-TW"});
    EXPECT_EQ(p->Wait(60), 0);
    EXPECT_NE(p->Stdout().find("zelk-launcher: panel \"提示\": 網路連線失敗，請檢查網路設定。(-1)"),
              std::string::npos)
        << p->Stdout();
}

TEST_F(Launch, AStoreUpdateRequiredShowsTheNewVersionPanelWhoseConfirmOpensTheStoreAndQuits) {
    WriteRemoteConfig({{"server_list", "a||b"},
                       {"force_update", "https://store.example/zelk"},
                       {"force_update_version", "1.0.1"}});
    StartDevServer();
    auto p = Launcher({"--answer", "confirm", "--language", "en"});
    EXPECT_EQ(p->Wait(60), 0);
    const std::string out = p->Stdout();
    EXPECT_NE(out.find("CheckForceUpdate: 10000, 10001"), std::string::npos) << out;
    EXPECT_NE(out.find("A new version is available."), std::string::npos);
    EXPECT_NE(out.find("https://store.example/zelk"), std::string::npos);
    EXPECT_EQ(out.find("Begin Run Task: CheckHotfixUpdate"), std::string::npos);
}

TEST_F(Launch, WithoutATerminalOrAnAnswerPanelsAreCancelled) {
    StartDevServer({"--fault", "garbage"});
    auto p = Launcher({});
    EXPECT_EQ(p->Wait(60), 0);
    EXPECT_NE(p->Stdout().find("panel answered with cancel"), std::string::npos);
}

// The launch screen in a real terminal: tmux runs the launcher, capture-pane reads the
// screen, send-keys presses a panel button.
class TerminalLaunch : public Launch {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux is not installed";
        Launch::SetUp();
        socket = "zelk-test-" + std::to_string(::getpid());
    }
    void TearDown() override {
        if (!socket.empty())
            (void)Tmux("kill-server");
        Launch::TearDown();
    }
    int Tmux(const std::string& command) const {
        return std::system(("tmux -L " + socket + " " + command + " >/dev/null 2>&1").c_str());
    }
    std::string Capture() const {
        const std::string file = dir.File("pane.txt");
        (void)std::system(
            ("tmux -L " + socket + " capture-pane -p -t launch > " + file + " 2>/dev/null").c_str());
        return ScratchDir::ReadText(file);
    }
    bool WaitForScreen(const std::string& text, double seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Capture().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string socket;
};

TEST_F(TerminalLaunch, ShowsTheProgressBarAndAPanelAnsweredFromTheKeyboard) {
    StartDevServer({"--code", "5"});
    const std::string status = dir.File("status");
    const std::string command = kLauncher + " --data-path " + Data().string() + " --builtin-path " +
                                Builtin().string() + " --language en; echo $? > " + status + "; sleep 30";
    ASSERT_EQ(Tmux("new-session -d -s launch -x 100 -y 30 '" + command + "'"), 0);
    ASSERT_TRUE(WaitForScreen("[1] Confirm   [2] Cancel", 60)) << Capture();
    const std::string screen = Capture();
    EXPECT_NE(screen.find("Z E L K"), std::string::npos) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex(R"(\[#+-+\] +10%)")))
        << screen;  // the bar at the first step
    EXPECT_NE(screen.find("Requesting the remote configuration..."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Tips"), std::string::npos);
    EXPECT_NE(screen.find("The network is not available. Please check your connection.(5)"),
              std::string::npos);
    ASSERT_EQ(Tmux("send-keys -t launch 2"), 0);  // Cancel: quit
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ScratchDir::ReadText(status).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(ScratchDir::ReadText(status), "0\n");
    EXPECT_NE(LogFile().find("RequestRemoteProjectConfigNew"), std::string::npos);
}

}  // namespace
