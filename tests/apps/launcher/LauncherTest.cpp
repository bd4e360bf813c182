// zelk-launcher and zelk-devserver as child processes: the command-line manners, and
// launches against a development server on 127.0.0.1 (each test its own port and its own
// copy of the built-in files pointing at it).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

#include "support/LocalHttpServer.h"
#include "support/ScratchDir.h"
#include "testkit/ChildProcess.h"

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
        serverUrl = "http://127.0.0.1:" + m[1].str();
        PointGatewayAt("127.0.0.1:" + m[1].str());
    }
    void PointGatewayAt(const std::string& host) const {
        auto settings = ReadJson(Builtin() / "BuildSettings.json");
        settings["GatewayHost"] = host;
        settings["GatewayHostInternational"] = host;
        settings["LogUploadHost"] = host;  // the game's log upload stays on the dev server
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
    std::string serverUrl;  // of the dev server, once started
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

// ---- launches of the packed demo content (the target demo_package) ------------------------

// The in-order steps of one launch's output; "" when they are all there, else the first
// one missing after the ones before it.
std::string MissingStep(const std::string& out, const std::vector<std::string>& steps) {
    std::size_t at = 0;
    for (const auto& step : steps) {
        at = out.find(step, at);
        if (at == std::string::npos)
            return step;
    }
    return "";
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The "current/total" pairs of the download progress lines.
std::vector<std::pair<int64_t, int64_t>> DownloadProgress(const std::string& out) {
    std::vector<std::pair<int64_t, int64_t>> steps;
    const std::regex line("下载热更新(\\d+)/(\\d+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        steps.emplace_back(std::stoll((*it)[1]), std::stoll((*it)[2]));
    return steps;
}

// The packed demo content: its current version's files and their total size.
struct DemoPackage {
    fs::path dir = ZELK_DEMO_PACKAGE_DIR;
    std::string version;
    std::vector<std::pair<std::string, int64_t>> bundles;  // file name, size
    int64_t TotalBytes() const {
        int64_t total = 0;
        for (const auto& [name, size] : bundles)
            total += size;
        return total;
    }
    static DemoPackage Read() {
        DemoPackage p;
        p.version = ScratchDir::ReadText((p.dir / "DefaultPackage.version").string());
        const auto manifest = ReadJson(p.dir / ("DefaultPackage_" + p.version + ".json"));
        for (const auto& b : manifest["bundles"])
            p.bundles.emplace_back(b["name"].get<std::string>(), b["size"].get<int64_t>());
        return p;
    }
};

class DemoLaunch : public Launch {
protected:
    void SetUp() override {
        Launch::SetUp();
        package = DemoPackage::Read();
        // Twelve modules and twelve descriptors, each a bundle of its own, and the entry object.
        ASSERT_EQ(package.bundles.size(), 25u) << "the demo content";
    }
    /// The demo's remote configuration with the servers of this test.
    nlohmann::json DemoConfig(const std::string& hotFix) const {
        return {{"server_list", serverUrl + "?career=" + serverUrl},
                {"hot_fix", hotFix},
                {"hot_fix_pop_limit", 50}};
    }
    /// The gateway with the packed content (and the time and upload endpoints the game asks).
    void StartContentServer(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(),
                     {"--content", package.dir.string(), "--uploads", (dir.Path() / "uploads").string()});
        StartDevServer(extra);
        WriteRemoteConfig(DemoConfig(serverUrl));
    }
    int Files() const { return static_cast<int>(package.bundles.size()); }
    std::string Needs(int64_t bytes, int files) const {
        return "Updater(DefaultPackage) Need download: " + std::to_string(bytes) +
               ", file count: " + std::to_string(files);
    }
    /// The lines of a launch that ends in the hot-update game, from the code loading on.
    static std::vector<std::string> GameSteps() {
        return {"UpdateFakeProgressEvent 0.3",
                "LoadMetadataForAOTAssembly: Std.Core.dll. mode: Superset ret: Ok",
                "RuntimeInitializeOnLoadMethod: Components/Register",
                "Zelk.Client.SDK: TikTok registered (9 SDKs)",
                "Run Task Completed: InitHotfixRuntime, Result: True",
                "UpdateFakeProgressEvent 0.35",
                "Run Task Completed: EnterHotfix, Result: True",
                "Hotfix: the game has control",
                "Hotfix: launch screen removed",
                "Hotfix: server time ",
                "Upload Log result: 200",
                "Hotfix: log upload finished",
                "Hotfix: demo time is up, quitting",
                "modules torn down: yes"};
    }
    /// `before`, then the game's lines, in order; and the launcher's own line about the
    /// removed screen between the game's removal and the end (the server's answers may come
    /// before or after it). "" when all are there, else the first one missing.
    static std::string MissingGameStep(const std::string& out, const std::vector<std::string>& before) {
        const std::string missing = MissingStep(out, Then(before, GameSteps()));
        return !missing.empty()
                   ? missing
                   : MissingStep(out, {"Hotfix: launch screen removed",
                                       "zelk-launcher: launch screen removed", "modules torn down: yes"});
    }
    static std::vector<std::string> Then(std::vector<std::string> first,
                                         const std::vector<std::string>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    }

    DemoPackage package;
};

TEST_F(DemoLaunch, AFreshDataFolderDownloadsEverythingAndTheSecondLaunchNothing) {
    StartContentServer();
    auto first = Launcher({"--headless"});
    ASSERT_EQ(first->Wait(120), 0) << first->Stderr();
    const std::string out = first->Stdout();
    const int64_t total = package.TotalBytes();
    EXPECT_EQ(MissingGameStep(
                  out, {"UpdateFakeProgressEvent 0.1", "远端配置结果解析", "UpdateFakeProgressEvent 0.15",
                        "UpdateFakeProgressEvent 0.2", "Run Task Completed: InitAssetSystem, Result: True",
                        "UpdateFakeProgressEvent 0.25", "DefaultPackage: Remote version: " + package.version,
                        Needs(total, Files()), "开始下载包：DefaultPackage", "下载热更新",
                        "DefaultPackage 热更下载成功...当前版本：" + package.version}),
              "")
        << out;
    // The bar's real share: the bytes so far of the whole update, rising. (The last report
    // can arrive after the update succeeded, when the handlers are gone: it is not shown.)
    const auto progress = DownloadProgress(out);
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, total);
        EXPECT_LE(progress[i].first, total);
        if (i > 0) {
            EXPECT_GE(progress[i].first, progress[i - 1].first);
        }
    }
    EXPECT_NE(out.find("Hotfix: launch number 1 (key-value store)"), std::string::npos);
    EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;

    auto second = Launcher({"--headless"});
    ASSERT_EQ(second->Wait(120), 0) << second->Stderr();
    const std::string again = second->Stdout();
    EXPECT_EQ(MissingGameStep(again, {"DefaultPackage: Local version: " + package.version, Needs(0, 0)}), "")
        << again;
    EXPECT_TRUE(DownloadProgress(again).empty()) << again;
    EXPECT_NE(again.find("Hotfix: launch number 2 (key-value store)"), std::string::npos);
}

// SIGTERM while the largest bundle trickles in: the tear-down runs, the log is complete,
// and the next launch fetches only what was not verified yet (the small bundles were).
TEST_F(DemoLaunch, SigtermMidDownloadExits143AndTheNextRunKeepsTheVerifiedFiles) {
    int64_t code = 0;  // the largest bundle's size (the game's code)
    for (const auto& [name, size] : package.bundles)
        code = std::max(code, size);
    // The largest bundle takes about four seconds, whatever the build made of it.
    StartContentServer({"--content-rate", std::to_string(std::max<int64_t>(code / 4, 1024))});
    auto p = Launcher({"--headless"});
    ASSERT_TRUE(p->WaitForOutput("开始下载包：DefaultPackage", 60)) << p->Stdout();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(30), 143) << p->Stderr();
    const std::string out = p->Stdout();
    EXPECT_EQ(out.find("热更下载成功"), std::string::npos) << "the signal came after the download";
    const auto progress = DownloadProgress(out);
    ASSERT_FALSE(progress.empty()) << out;
    EXPECT_LT(progress.back().first, package.TotalBytes());
    EXPECT_EQ(out.find("Hotfix: the game has control"), std::string::npos);
    const std::string log = LogFile();
    EXPECT_NE(log.find("zelk-launcher: SIGTERM received, shutting down"), std::string::npos);
    EXPECT_NE(log.find("开始下载包：DefaultPackage"), std::string::npos);  // flushed up to the end
    EXPECT_EQ(p->Stderr().find("LeakSanitizer"), std::string::npos);

    auto next = Launcher({"--headless"});
    ASSERT_EQ(next->Wait(120), 0) << next->Stderr();
    const std::string rest = next->Stdout();
    std::smatch needs;
    ASSERT_TRUE(std::regex_search(rest, needs, std::regex("Need download: (\\d+), file count: (\\d+)")))
        << rest;
    const int64_t bytes = std::stoll(needs[1]);
    const int files = std::stoi(needs[2]);
    EXPECT_GE(bytes, code);                  // the largest was cut off ...
    EXPECT_LT(bytes, package.TotalBytes());  // ... the smallest were kept
    EXPECT_GE(files, 1);
    EXPECT_LT(files, Files());
    EXPECT_EQ(MissingGameStep(
                  rest, {Needs(bytes, files), "DefaultPackage 热更下载成功...当前版本：" + package.version}),
              "")
        << rest;
}

// The content server is down at first: the failure panel's retry runs the whole update
// again (from the version request on) and, once the server is up, it succeeds.
TEST_F(DemoLaunch, AFailedContentUpdateOffersARetryThatRunsTheWholeUpdateAgain) {
    StartDevServer({"--uploads", (dir.Path() / "uploads").string()});  // the gateway, no content
    const int contentPort = zelk::core::test::LocalHttpServer::ClosedPort();
    const std::string contentUrl = "http://127.0.0.1:" + std::to_string(contentPort);
    WriteRemoteConfig(DemoConfig(contentUrl));
    auto p = Launcher({"--headless", "--answer", "confirm", "--language", "en"});
    ASSERT_TRUE(p->WaitForOutput("panel answered with confirm", 60)) << p->Stdout();
    ChildProcess content(kDevServer, {"--config", RemoteConfig().string(), "--build-settings",
                                      (Builtin() / "BuildSettings.json").string(), "--port",
                                      std::to_string(contentPort), "--content", package.dir.string()});
    ASSERT_TRUE(content.WaitForOutput("listening on", 20)) << content.Stderr();
    ASSERT_EQ(p->Wait(120), 0) << p->Stderr();
    content.Signal(SIGTERM);
    EXPECT_EQ(content.Wait(20), 0);
    const std::string out = p->Stdout();
    EXPECT_EQ(
        MissingGameStep(out, {"开始热更检查。。。", "热更检查失败。。。",
                              "zelk-launcher: panel \"Tips\": The network is not available. Please check "
                              "your connection.",
                              "panel answered with confirm", "开始热更检查。。。",
                              "DefaultPackage: Remote version: " + package.version,
                              Needs(package.TotalBytes(), Files()), "DefaultPackage 热更下载成功"}),
        "")
        << out;
    EXPECT_EQ(Count(out, "Run Task Completed: CheckHotfixUpdate, Result: True"), 1u);
    EXPECT_NE(LogFile().find("DefaultPackage: Update package version failed: "), std::string::npos);
}

// The demo content packed by `zelk-pack pack --builtin` into the application's built-in
// files folder (the same inputs as the demo package, so the same version and bundles).
// "hot_fix" empty: no content update at all, the launch runs on the built-in content; then
// a launch against the content server on a fresh data folder downloads nothing, since
// every bundle of the served version is built in.
TEST_F(DemoLaunch, ContentPackedIntoTheBuiltInFolderRunsAndIsNotDownloaded) {
    StartContentServer();
    WriteRemoteConfig(DemoConfig(""));
    const fs::path content = ZELK_DEMO_CONTENT_DIR;
    std::vector<std::string> args{"pack",
                                  "--content",
                                  (content / "Resources").string(),
                                  "--out",
                                  (dir.Path() / "www").string(),
                                  "--version",
                                  package.version,
                                  "--key",
                                  (fs::path(ZELK_DEMO_KEYS_DIR) / "content-signing.key").string(),
                                  "--build-settings",
                                  (Builtin() / "BuildSettings.json").string(),
                                  "--encrypt",
                                  "--code-list",
                                  (content / "code-list.txt").string(),
                                  "--builtin",
                                  Builtin().string()};
    for (const auto& [folder, flag] : {std::pair{"modules", "--code"}, std::pair{"metadata", "--metadata"}}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(content / folder))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());  // the demo package's order
        for (const auto& file : files) {
            args.push_back(flag);
            args.push_back(file.filename().string() + "=" + file.string());
        }
    }
    ChildProcess pack(ZELK_PACK_BIN, args);
    ASSERT_EQ(pack.Wait(60), 0) << pack.Stderr();
    for (const auto& [name, size] : package.bundles)
        EXPECT_TRUE(fs::exists(Builtin() / "Packages" / "DefaultPackage" / name)) << name;

    auto p = Launcher({"--headless"});
    ASSERT_EQ(p->Wait(120), 0) << p->Stderr();
    const std::string out = p->Stdout();
    EXPECT_EQ(MissingGameStep(out, {"UpdateFakeProgressEvent 0.25", "不需要热更新。。。"}), "") << out;
    EXPECT_EQ(out.find("开始热更检查"), std::string::npos);
    EXPECT_EQ(out.find("Need download"), std::string::npos);

    fs::remove_all(Data());
    WriteRemoteConfig(DemoConfig(serverUrl));
    auto host = Launcher({"--headless"});
    ASSERT_EQ(host->Wait(120), 0) << host->Stderr();
    const std::string hostOut = host->Stdout();
    EXPECT_EQ(MissingGameStep(hostOut, {"DefaultPackage: Remote version: " + package.version, Needs(0, 0)}),
              "")
        << hostOut;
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
