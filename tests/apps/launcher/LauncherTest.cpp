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
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/FileSizeLimit.h"
#include "support/LocalHttpServer.h"
#include "support/ScratchDir.h"
#include "testkit/ChildProcess.h"

namespace {

using zelk::core::test::ChildProcess;
using zelk::core::test::ScratchDir;
namespace fs = std::filesystem;

// Runs the built launcher as a child process and judges it by its exit code, output, error text
// and the log in its data folder. The Launch fixture gives a test a scratch folder with a private
// copy of the built-in files and a remote configuration. StartDevServer starts a server on that
// configuration and writes the port it got into the copied settings, so a test that wants a server
// calls it before Launcher. DemoLaunch adds the packed content and the expected order of output
// lines, which MissingStep checks; TerminalLaunch runs the launcher inside tmux and reads the
// screen back.
const std::string kLauncher = ZELK_LAUNCHER_BIN;
const std::string kDevServer = ZELK_DEVSERVER_BIN;

// The data folder is looked up beside the launcher binary, so the tests copy what sits next to the
// very binary they run.
fs::path BuiltLauncherData() {
    return fs::path(kLauncher).parent_path() / "data";
}

// Splits at line feeds and drops them. "a\n\nb\n" gives "a", "" and "b": an inner empty line
// counts, the end of the last line does not start another one, and empty text gives no lines. The
// tests that count error lines depend on this.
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
    // Keeps a last line that has no line feed at its end.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Malformed JSON throws out of parse, which fails the calling test instead of handing it an empty
// value.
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
    for (const char* part : {"--data-path",
                             "--builtin-path",
                             "--network",
                             "--language",
                             "--headless",
                             "--answer",
                             "--max-retries",
                             "--version",
                             "130",
                             "143",
                             "~/.local/share/com.zelk.game",
                             "0    the game ran and quit",
                             "\n  3 ",
                             "\n  4 ",
                             "\n  10 ",
                             "\n  11 ",
                             "\n  12 ",
                             "\n  13 ",
                             "\n  14 ",
                             "\n  15 "}) {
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
        {{"--max-retries", "-1"}, "zelk-launcher: --max-retries takes a whole number from 0 to 1000, not -1"},
        {{"--max-retries", "3x"}, "zelk-launcher: --max-retries takes a whole number from 0 to 1000, not 3x"},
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
    // Copying first matters: the tests edit the copy under Builtin(), never the files beside the
    // binary. The configuration written here has an empty "hot_fix", which means no content
    // update; tests that want one overwrite the file.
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
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // the number is read back from the server's output below.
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
    // Both gateway hosts get the same value, so the launch reaches the test's server whichever of
    // them it picks. The host comes without a scheme, as that has its own key. The file is read,
    // changed and written back, which keeps its other settings, and this has to happen before the
    // launcher starts.
    void PointGatewayAt(const std::string& host) const {
        auto settings = ReadJson(Builtin() / "BuildSettings.json");
        settings["GatewayHost"] = host;
        settings["GatewayHostInternational"] = host;
        settings["LogUploadHost"] = host;  // the game's log upload stays on the dev server
        settings["GatewayScheme"] = "http";
        WriteJson(Builtin() / "BuildSettings.json", settings);
    }
    // Each call uses the same data and built-in folders, so a second launch within a test
    // continues from what the first one stored, unless the test removes the folder in between.
    std::unique_ptr<ChildProcess> Launcher(std::vector<std::string> extra) const {
        std::vector<std::string> args{"--data-path", Data().string(), "--builtin-path", Builtin().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(kLauncher, args);
    }
    std::string LogFile() const { return ScratchDir::ReadText((Data() / "zelk.log").string()); }
    // The development server treats SIGTERM as a normal end and exits with 0, unlike the launcher,
    // which reports 143. Tests that never started a server have a null pointer here.
    void TearDown() override {
        if (server) {
            server->Signal(SIGTERM);
            EXPECT_EQ(server->Wait(20), 0);
        }
    }

    // Declared before the server so that it is destroyed after it: the server's configuration and
    // upload folder lie in here.
    ScratchDir dir;
    std::unique_ptr<ChildProcess> server;
    std::string serverUrl;  // of the dev server, once started
};

// Two ways a folder cannot be used: the path is a regular file, or it lies below one and so cannot
// be created. Both are run-time failures with exit code 1, apart from the 2 of a wrong command
// line.
TEST_F(Launch, AnUnusableDataFolderEndsWithOneLineAndExit1) {
    ScratchDir::WriteAll((dir.Path() / "a-file").string(), "x");
    for (const fs::path& folder : {dir.Path() / "a-file", dir.Path() / "a-file" / "below"}) {
        SCOPED_TRACE(folder.string());
        ChildProcess p(kLauncher,
                       {"--data-path", folder.string(), "--builtin-path", Builtin().string(), "--headless"});
        EXPECT_EQ(p.Wait(20), 1);
        const auto lines = Lines(p.Stderr());
        // Exactly one line is allowed, so an exception that escaped to the C++ runtime, with its
        // own message, fails here as well as in the explicit search below.
        ASSERT_EQ(lines.size(), 1u) << p.Stderr();
        EXPECT_TRUE(
            lines[0].starts_with("zelk-launcher: cannot use the data folder " + folder.string() + ": "))
            << lines[0];
        EXPECT_EQ(p.Stderr().find("terminate called"), std::string::npos);
    }
}

// A link planted in the data folder under the write probe's name is not followed: the file
// it points to outside the folder keeps its bytes.
TEST_F(Launch, TheDataFolderCheckDoesNotWriteThroughALink) {
    const fs::path outside = dir.Path() / "outside.txt";
    ScratchDir::WriteAll(outside.string(), "precious");
    fs::create_directories(Data());
    fs::create_symlink(outside, Data() / ".zelk-write-test");
    auto p = Launcher({"--headless", "--network", "none", "--answer", "cancel"});
    EXPECT_EQ(p->Wait(60), 10) << p->Stderr();
    EXPECT_EQ(ScratchDir::ReadText(outside.string()), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(Data() / ".zelk-write-test")));
}

// Each row breaks one key of one file and expects the message to name the file, the key, the
// wanted type and the type found. After the rows, a file that is not JSON at all is tried.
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
        // Both files are restored before each row, so that the error of the row before cannot be
        // the one reported.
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
    // The last row left a wrong "DesKey" behind; it is undone so that the project file is the only
    // broken one. The check below compares just the start of the message, since more text may
    // follow.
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
        // The search resumes at the start of the step just found, not behind it. Two neighbouring
        // steps may therefore match within the same line, and the same text listed twice in a row
        // would match one place twice; a repeated step needs a different one in between to prove a
        // second occurrence.
        at = out.find(step, at);
        if (at == std::string::npos)
            return step;
    }
    return "";
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The "current/total" pairs of the download progress lines.
std::vector<std::pair<int64_t, int64_t>> DownloadProgress(const std::string& out) {
    std::vector<std::pair<int64_t, int64_t>> steps;
    // A line with "下载热更新100/400" yields the pair (100, 400). The text without numbers, or with
    // only one, is not matched.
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
    // Sums in 64 bits, the type of the sizes in the manifest; the result is compared with the
    // total in the launcher's progress lines.
    int64_t TotalBytes() const {
        int64_t total = 0;
        for (const auto& [name, size] : bundles)
            total += size;
        return total;
    }
    // The version file names the manifest to open: the text "7" leads to "DefaultPackage_7.json".
    // The text is used unchanged, so the file must hold the version alone, without a line end.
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
    void StartContentServer(std::vector<std::string> extra = {}, const fs::path& content = {}) {
        extra.insert(extra.end(), {"--content", (content.empty() ? package.dir : content).string(),
                                   "--uploads", (dir.Path() / "uploads").string()});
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

    /// The demo's content packed again as a newer version into a copy of its package folder
    /// (the folder the test serves), without the code modules named in `without`. It records
    /// no lists of its own (an empty --code-list), so the launch loads the launcher's list.
    fs::path RepackDemo(const std::vector<std::string>& without, const std::vector<std::string>& extra = {},
                        const std::string& key = ZELK_DEMO_KEY_FILE) const {
        const fs::path out = dir.Path() / "cdn";
        fs::remove_all(out);
        fs::copy(package.dir, out, fs::copy_options::recursive);
        const std::string list = dir.File("no-code-list.txt");
        ScratchDir::WriteAll(list, "# the launcher's own list\n");
        const fs::path content = ZELK_DEMO_CONTENT_DIR;
        std::vector<std::string> args{"pack",
                                      "--content",
                                      (content / "Resources").string(),
                                      "--out",
                                      out.string(),
                                      "--version",
                                      "repacked",
                                      "--key",
                                      key,
                                      "--build-settings",
                                      ZELK_DEMO_SETTINGS_FILE,
                                      "--encrypt",
                                      "--code-list",
                                      list};
        for (const auto& module : fs::directory_iterator(content / "modules")) {
            const std::string name = module.path().filename().string();
            if (std::find(without.begin(), without.end(), name) == without.end())
                args.insert(args.end(), {"--code", name + "=" + module.path().string()});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        for (const auto& metadata : fs::directory_iterator(content / "metadata"))
            args.insert(args.end(),
                        {"--metadata", metadata.path().filename().string() + "=" + metadata.path().string()});
        ChildProcess pack(ZELK_PACK_BIN, args);
        EXPECT_EQ(pack.Wait(60), 0) << pack.Stderr();
        return out;
    }

    DemoPackage package;
};

// Content that does not verify ends at the "could not be verified" panel with the
// package system's kind as the support code, the cause in the log, and exit status 12.
TEST_F(DemoLaunch, ContentThatDoesNotVerifyEndsAtItsPanelAndExits12) {
    const fs::path otherKeys = dir.Path() / "other-keys";
    ChildProcess keygen(ZELK_PACK_BIN, {"keygen", "--out", otherKeys.string()});
    ASSERT_EQ(keygen.Wait(60), 0) << keygen.Stderr();
    const struct {
        const char* name;
        std::function<fs::path()> serve;  // arranges the data folder and gives the content to serve
        std::string code;
        std::string cause;
    } rows[] = {
        {"bad signature", [&] { return RepackDemo({}, {}, (otherKeys / "content-signing.key").string()); },
         "E-301", "refused-signature"},
        {"expired manifest",
         [&] {
             const fs::path cdn = RepackDemo({}, {"--expires", "+1"});
             std::this_thread::sleep_for(std::chrono::milliseconds(2100));
             return cdn;
         },
         "E-303", "expired"},
        {"rollback",
         [&] {
             // A newer version becomes active first; then the CDN names the older one again.
             const fs::path cdn = RepackDemo({});
             StartContentServer({}, cdn);
             auto first = Launcher({"--headless"});
             EXPECT_EQ(first->Wait(120), 0) << first->Stdout();
             server->Signal(SIGTERM);
             EXPECT_EQ(server->Wait(20), 0);
             server.reset();
             return package.dir;
         },
         "E-302", "rollback"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Data());
        const fs::path content = row.serve();
        StartContentServer({}, content);
        auto p = Launcher({"--headless", "--answer", "cancel", "--language", "en"});
        EXPECT_EQ(p->Wait(120), 12) << p->Stdout();
        EXPECT_NE(p->Stdout().find("panel \"Tips\": The game content could not be verified. Please try again "
                                   "later.(" +
                                   row.code + ")"),
                  std::string::npos)
            << p->Stdout();
        EXPECT_NE(LogFile().find("Launch failed: content-not-verified " + row.code + ": DefaultPackage: "),
                  std::string::npos)
            << LogFile();
        server->Signal(SIGTERM);
        EXPECT_EQ(server->Wait(20), 0);
        server.reset();
    }
}

// A permanent content failure under --answer confirm: each retry waits for its back-off,
// the retries stop after --max-retries and the run exits with the failure's status.
TEST_F(DemoLaunch, AScriptedRunGivesUpARefusedSignatureAfterMaxRetries) {
    const fs::path otherKeys = dir.Path() / "other-keys";
    ChildProcess keygen(ZELK_PACK_BIN, {"keygen", "--out", otherKeys.string()});
    ASSERT_EQ(keygen.Wait(60), 0) << keygen.Stderr();
    StartContentServer({}, RepackDemo({}, {}, (otherKeys / "content-signing.key").string()));
    auto p = Launcher({"--headless", "--answer", "confirm", "--max-retries", "2"});
    EXPECT_EQ(p->Wait(120), 12) << p->Stdout();
    const std::string out = p->Stdout();
    EXPECT_EQ(Count(out, "开始热更检查。。。"), 3u) << out;  // the first run and two retries
    EXPECT_EQ(Count(out, "panel answered with confirm"), 2u);
    EXPECT_EQ(Count(LogFile(), "Launch failed: content-not-verified E-301"), 3u);
    EXPECT_EQ(MissingStep(out, {"2 retries spent (--max-retries), giving up", "panel answered with cancel"}),
              "");
}

// A device that cannot hold the download (here: a file size limit the launcher inherits,
// which fails the write as a full disk does): the panel says not enough storage, with the
// megabytes still needed, and the run exits 13.
TEST_F(DemoLaunch, AFullDiskEndsAtTheStoragePanelWithTheMegabytesNeededAndExits13) {
    StartContentServer();
    std::unique_ptr<ChildProcess> p;
    {
        zelk::core::test::FileSizeLimit limit(512 * 1024);  // below the code bundle
        p = Launcher({"--headless", "--answer", "cancel", "--language", "en"});
    }
    EXPECT_EQ(p->Wait(120), 13) << p->Stdout();
    const std::string out = p->Stdout();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m,
        std::regex(
            R"(panel "Tips": Not enough storage: the update needs (\d+) MB more\. Please free some space )"
            R"(and try again\.\(E-401\))")))
        << out;
    const int64_t needed = std::stoll(m[1].str());
    EXPECT_GE(needed, 1);
    EXPECT_LE(needed, (package.TotalBytes() + 1'048'575) / 1'048'576);
    EXPECT_NE(LogFile().find("Launch failed: not-enough-storage E-401: DefaultPackage: "), std::string::npos);
}

// A content version whose code lacks a module downloads and verifies, but the game's code
// cannot load: the panel says the game files are incomplete, and the run exits 14.
TEST_F(DemoLaunch, ContentWithoutAModuleEndsAtTheGameFilesPanelAndExits14) {
    StartContentServer({}, RepackDemo({"Hotfix.dll"}));
    auto p = Launcher({"--headless", "--answer", "confirm", "--language", "zh-CN"});
    EXPECT_EQ(p->Wait(120), 14) << p->Stdout();
    const std::string out = p->Stdout();
    EXPECT_EQ(MissingStep(out, {"DefaultPackage: Remote version: repacked", "DefaultPackage 热更下载成功",
                                "zelk-launcher: panel: 游戏文件不完整，请重试或重新安装游戏。(E-501)",
                                "panel answered with confirm"}),
              "")
        << out;
    const std::string log = LogFile();
    const auto failed =
        log.find("Launch failed: game-files-incomplete E-501: the game's code did not load: ");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("Hotfix.dll", failed), std::string::npos) << log.substr(failed, 300);
    EXPECT_EQ(out.find("Hotfix: the game has control"), std::string::npos);
}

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
    // The bar's real share: the bytes so far of the whole update, rising, and at least its
    // end shown (the last reports can arrive after the update succeeded).
    const auto progress = DownloadProgress(out);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, total);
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
    // The exit status is 128 plus the signal number: 15 gives 143 for SIGTERM and 2 gives 130 for
    // SIGINT.
    for (const auto& [signal, status, name] :
         {std::tuple{SIGTERM, 143, "SIGTERM"}, std::tuple{SIGINT, 130, "SIGINT"}}) {
        SCOPED_TRACE(name);
        // Starts each pass with an empty data folder, so the log read below can only come from
        // this pass.
        fs::remove_all(Data());
        auto p = Launcher({"--headless", "--answer", "confirm"});
        // The first retry in the output shows that the launch is inside its waiting loop, which is
        // where the signal is meant to arrive.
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

// A launch that ends at a failure panel tells the kind on the panel and in the log, and
// exits with the kind's status; a wrapper tells it from a game that ran (0).
TEST_F(Launch, AFailurePanelNamesItsKindAndTheRunExitsWithItsStatus) {
    const int closed = zelk::core::test::LocalHttpServer::ClosedPort();
    const struct {
        const char* name;
        std::vector<std::string> server;  // dev server options; empty: no server
        std::string language;
        std::string panel;
        std::string log;
        int status;
    } rows[] = {
        {"gateway code 5",
         {"--code", "5"},
         "en-GB",
         "zelk-launcher: panel \"Tips\": The server refused the request. Please try again later.(E-201/5)",
         "Launch failed: server-refused E-201/5: the gateway answered code 5",
         11},
        {"code 0 without data",
         {"--fault", "no-data"},
         "en",
         "zelk-launcher: panel \"Tips\": The server refused the request. Please try again later.(E-202/0)",
         "Launch failed: server-refused E-202/0: the gateway answered code 0 without data",
         11},
        {"refused connection",
         {},
         "zh-Hant-TW",
         "zelk-launcher: panel \"提示\": 網路連線失敗，請檢查網路設定。(E-101)",
         "Launch failed: network E-101: gateway no answer (",  // then the transport's own text
         10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Data());
        if (row.server.empty()) {
            PointGatewayAt("127.0.0.1:" + std::to_string(closed));
        } else {
            StartDevServer(row.server);
        }
        auto p = Launcher({"--answer", "cancel", "--language", row.language});
        EXPECT_EQ(p->Wait(60), row.status) << p->Stdout();
        const std::string out = p->Stdout();
        EXPECT_NE(out.find(row.panel), std::string::npos) << out;
        EXPECT_NE(LogFile().find(row.log), std::string::npos) << LogFile();
        EXPECT_NE(out.find("panel answered with cancel"), std::string::npos);
        EXPECT_EQ(out.find("CheckForceUpdate"), std::string::npos);  // the launch never went on
        if (!row.server.empty()) {
            EXPECT_EQ(Count(out, "try count: "), 6u);  // three attempts: a begin and a failure line each
            server->Signal(SIGTERM);
            EXPECT_EQ(server->Wait(20), 0);
            server.reset();
        } else {
            EXPECT_NE(LogFile().find("gateway transport: no answer"), std::string::npos);
        }
    }
}

// A permanent refusal with --answer confirm: each retry waits longer (1 s, then 2 s ...,
// counted down on the button) and after --max-retries the panel is cancelled.
TEST_F(Launch, AScriptedRunRetriesWithBackOffAndGivesUpAfterMaxRetries) {
    StartDevServer({"--code", "5"});
    auto p = Launcher({"--answer", "confirm", "--max-retries", "2", "--language", "en"});
    EXPECT_EQ(p->Wait(90), 11) << p->Stdout();
    const std::string out = p->Stdout();
    EXPECT_EQ(Count(out, "panel answered with confirm"), 2u) << out;
    EXPECT_EQ(Count(LogFile(), "Launch failed: server-refused E-201/5"), 3u);
    EXPECT_EQ(Count(out, "开始请求远端配置: "), 9u);  // three series of three attempts
    EXPECT_EQ(MissingStep(out, {"2 retries spent (--max-retries), giving up", "panel answered with cancel"}),
              "")
        << out;
}

TEST_F(Launch, AStoreUpdateRequiredShowsTheNewVersionPanelWhoseConfirmOpensTheStoreAndQuits) {
    WriteRemoteConfig({{"server_list", "a||b"},
                       {"force_update", "https://store.example/zelk"},
                       {"force_update_version", "1.0.1"}});
    StartDevServer();
    auto p = Launcher({"--answer", "confirm", "--language", "en"});
    EXPECT_EQ(p->Wait(60), 4);
    const std::string out = p->Stdout();
    EXPECT_NE(out.find("CheckForceUpdate: 10000, 10001"), std::string::npos) << out;
    EXPECT_NE(out.find("A new version is available."), std::string::npos);
    EXPECT_NE(out.find("https://store.example/zelk"), std::string::npos);
    EXPECT_EQ(out.find("Begin Run Task: CheckHotfixUpdate"), std::string::npos);
}

// The store page really opens: the desktop's opener gets the address as one argument (no
// shell), and only a web address is handed to it. A recording "xdg-open" comes first on
// PATH of the launcher child, with the test runs' suppression lifted for it.
TEST_F(Launch, TheStorePageIsHandedToTheDesktopOpenerAsOneArgument) {
    const fs::path bin = dir.Path() / "bin";
    fs::create_directories(bin);
    const fs::path record = dir.Path() / "opened.txt";
    ScratchDir::WriteAll((bin / "xdg-open").string(), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" +
                                                          record.string() + ".tmp'\nmv '" + record.string() +
                                                          ".tmp' '" + record.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    StartDevServer();
    const struct {
        std::string url;
        bool opened;
    } rows[] = {
        {"https://store.example/zelk?id=1;touch $HOME/x&y=`id`", true},
        {"file:///etc/passwd", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        fs::remove(record);
        WriteRemoteConfig(
            {{"server_list", "a||b"}, {"force_update", row.url}, {"force_update_version", "1.0.1"}});
        const std::string path = std::getenv("PATH");
        ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
        ::unsetenv("ZELK_NO_URL_OPENER");
        auto p = Launcher({"--answer", "confirm", "--language", "en"});
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("ZELK_NO_URL_OPENER", "1", 1);
        EXPECT_EQ(p->Wait(60), 4) << p->Stdout();
        if (row.opened) {
            for (int i = 0; i < 500 && !fs::exists(record); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(ScratchDir::ReadText(record.string()), "1\n" + row.url + "\n");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fs::exists(record));
            EXPECT_NE(p->Stdout().find("OpenURL: not a web address, not opened: " + row.url),
                      std::string::npos)
                << p->Stdout();
        }
    }
}

TEST_F(Launch, WithoutATerminalOrAnAnswerPanelsAreCancelled) {
    StartDevServer({"--fault", "garbage"});
    // The terminal screen asked for, with standard output a pipe (and standard input not a
    // terminal): nobody can press a key, so the panel is cancelled as without the flag.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--screen", "terminal"}}) {
        SCOPED_TRACE(args.empty() ? "default screen" : "--screen terminal");
        fs::remove_all(Data());
        auto p = Launcher(args);
        EXPECT_EQ(p->Wait(60), 11);
        EXPECT_NE(LogFile().find("panel answered with cancel"), std::string::npos) << LogFile();
    }
}

// The launch screen in a real terminal: tmux runs the launcher, capture-pane reads the
// screen, send-keys presses a panel button.
class TerminalLaunch : public Launch {
protected:
    void SetUp() override {
        // Skipping before the base SetUp leaves the socket name empty, which tells TearDown that
        // there is no tmux server to stop.
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux is not installed";
        Launch::SetUp();
        // A socket named after the process gives the test its own tmux server, so kill-server
        // cannot touch sessions of the user or of another test process.
        socket = "zelk-test-" + std::to_string(::getpid());
    }
    // The tmux server goes first, taking the launcher in its pane with it, and only then does the
    // base class stop the development server.
    void TearDown() override {
        if (!socket.empty())
            (void)Tmux("kill-server");
        Launch::TearDown();
    }
    // The command passes through a shell, so callers quote their own arguments. The result is the
    // status from system, 0 for success.
    int Tmux(const std::string& command) const {
        return std::system(("tmux -L " + socket + " " + command + " >/dev/null 2>&1").c_str());
    }
    // The shell empties the file before tmux writes to it, so a failed capture reads as empty text
    // and not as the previous screen.
    std::string Capture() const {
        const std::string file = dir.File("pane.txt");
        (void)std::system(
            ("tmux -L " + socket + " capture-pane -p -t launch > " + file + " 2>/dev/null").c_str());
        return ScratchDir::ReadText(file);
    }
    // Polls every 100 milliseconds on the steady clock, which changes of the system time do not
    // affect. False means the text did not appear in time.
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
    // The retry counts its back-off down on its label, then takes its key.
    ASSERT_TRUE(WaitForScreen("Retry (1)", 60)) << Capture();
    ASSERT_TRUE(WaitForScreen("[1] Retry   [2] Cancel", 60)) << Capture();
    const std::string screen = Capture();
    EXPECT_NE(screen.find("Z E L K"), std::string::npos) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex(R"(\[#+-+\] +10%)")))
        << screen;  // the bar at the first step
    EXPECT_NE(screen.find("Requesting the remote configuration..."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Tips"), std::string::npos);
    EXPECT_NE(screen.find("The server refused the request. Please try again later.(E-201/5)"),
              std::string::npos);
    ASSERT_EQ(Tmux("send-keys -t launch 2"), 0);  // Cancel: quit
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ScratchDir::ReadText(status).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(ScratchDir::ReadText(status), "11\n");
    EXPECT_NE(LogFile().find("RequestRemoteProjectConfigNew"), std::string::npos);
}

}  // namespace
