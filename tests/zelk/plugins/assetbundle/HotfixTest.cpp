// The hot-update download task against nginx and fault servers: its events, its log
// lines and its results.
#include <gtest/gtest.h>

#include <set>

#include "AssetBundleFixture.h"
#include "support/assetpkg/RawHttpServer.h"
#include "testkit/NginxServer.h"
#include "zelk/plugins/assetbundle/BeginDownloadPackageEvent.h"
#include "zelk/plugins/assetbundle/DownloadingPackageEvent.h"
#include "zelk/plugins/assetbundle/NeedHotfixEvent.h"
#include "zelk/plugins/assetbundle/task/HotfixAssetPackages.h"

namespace zelk::client::plugins::assetbundle::test {
namespace {

namespace fs = std::filesystem;

// Drives the hot-update task through whole runs against content packed on the spot, and checks the
// events it posts, its log lines and its result. A test packs and signs a version with the
// fixture's key, serves the folder from nginx or a scripted server, starts a package against that
// host, then runs the task frame by frame. The task pauses after NeedHotfixEvent until
// BeginDownloadPackageEvent is posted, so somebody has to give that go-ahead. Received events
// collect in two vectors which a test must clear before it starts another run.
class HotfixTest : public AssetBundleTest {
protected:
    void SetUp() override {
        AssetBundleTest::SetUp();
        // The base SetUp has to run first, as it creates the EventManager module used here. The
        // message arrives by reference, so a copy is kept for the checks made after the run.
        EventManager::Instance()->AddListener<NeedHotfixEvent>(core::Delegate<void(IEventMessage&)>(
            [this](IEventMessage& m) { need.push_back(static_cast<NeedHotfixEvent&>(m)); }));
        EventManager::Instance()->AddListener<DownloadingPackageEvent>(core::Delegate<void(IEventMessage&)>(
            [this](IEventMessage& m) { downloading.push_back(static_cast<DownloadingPackageEvent&>(m)); }));
    }

    /// Packs `files` as `version` of `package` into the served folder.
    assetpkg::PackResult Publish(const std::string& package, const std::string& version, int64_t sequence,
                                 const std::map<std::string, std::string>& files) {
        // Package and version are both part of the source folder's name, so v1 and v2 of one
        // package keep separate sources while all packed output lands together in "www".
        const fs::path content = root / ("content-" + package + "-" + version);
        zelk::test::WriteContent(content, files);
        // Signed with the same key pair whose public half HostPackage hands to the package; with
        // another key the manifest would be refused.
        return zelk::test::PackVersion(content, root / "www", version, sequence, key, true, package);
    }

    /// Runs the task, giving the go-ahead once NeedHotfixEvent arrived.
    bool RunTask(HotfixAssetPackages& task) {
        // `need` must be empty on entry. An event left from an earlier run would end this wait at
        // once, and the go-ahead could go out before the task listens for it.
        auto run = task.Run();
        EXPECT_TRUE(RunFramesUntil([&] { return run.IsCompleted() || !need.empty(); }));
        // A run that fails before it posts NeedHotfixEvent is already complete here, so it gets no
        // go-ahead and its result is read directly.
        if (!need.empty() && !run.IsCompleted()) {
            // Twenty frames of 0.016 s give the task 0.32 s of game time in which it could wrongly
            // go on by itself.
            for (int i = 0; i < 20; ++i)
                engine::FrameLoop::Step(0.016f);
            EXPECT_FALSE(run.IsCompleted()) << "ran on without the go-ahead";
            EventManager::Instance()->PostMessage(BeginDownloadPackageEvent());
        }
        const bool ok = zelk::test::AwaitFrames(run);
        for (int i = 0; i < 3; ++i)
            engine::FrameLoop::Step(0.016f);  // deliver what was posted last
        return ok;
    }

    std::vector<NeedHotfixEvent> need;
    std::vector<DownloadingPackageEvent> downloading;
};

// Three files in three folders, which pack into three bundles; the counts of 3 in the tests below
// rest on this.
const std::map<std::string, std::string> kContent{{"UI/Login.txt", std::string(30000, 'l')},
                                                  {"Prefab/Entry.template", R"({"name":"Entry"})"},
                                                  {"Assembly/Game.dll.bytes", std::string(50000, 'g')}};

TEST_F(HotfixTest, DownloadsWhatIsMissingWithTheEventsAndLinesOfEachStep) {
    const auto packed = Publish("DefaultPackage", "v1", 1, kContent);
    zelk::test::NginxServer nginx(root / "www");
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    HostPackage("DefaultPackage", nginx.Url(), true);
    int64_t bytes = 0;
    // The expected total is summed from the manifest, because a packed bundle's size need not
    // equal the length of its source text.
    for (const auto& b : packed.Manifest.Bundles)
        bytes += b.Size;

    HotfixAssetPackages task(31);
    EXPECT_EQ(task.Order(), 31);
    ASSERT_TRUE(RunTask(task));
    // One event covers the whole run, so a second one would be an error even with the right
    // totals.
    ASSERT_EQ(need.size(), 1u);
    EXPECT_EQ(need[0].TotalDownloadCount, 3);
    EXPECT_EQ(need[0].TotalDownloadBytes, bytes);
    ASSERT_FALSE(downloading.empty());
    // The totals stay fixed in each progress event, while the current bytes may repeat but not
    // fall.
    for (std::size_t i = 0; i < downloading.size(); ++i) {
        EXPECT_EQ(downloading[i].TotalDownloadBytes, bytes);
        EXPECT_EQ(downloading[i].TotalDownloadCount, 3);
        if (i > 0) {
            EXPECT_GE(downloading[i].CurrentDownloadBytes, downloading[i - 1].CurrentDownloadBytes);
        }
    }
    // The last event has to show the full amount, or a progress bar fed from these events would
    // stop short of its end.
    EXPECT_EQ(downloading.back().CurrentDownloadBytes, bytes);
    EXPECT_EQ(downloading.back().CurrentDownloadCount, 3);
    for (const char* line : {"DefaultPackage: Local version: ", "DefaultPackage: Remote version: v1",
                             "开始下载热更新。。。", "开始下载包：DefaultPackage",
                             "DefaultPackage 热更下载成功...当前版本：v1", "下载完成：DefaultPackage"}) {
        EXPECT_TRUE(Logged(engine::LogType::Log, line)) << line;
    }
    EXPECT_TRUE(Logged(engine::LogType::Log, "Updater(DefaultPackage) Need download: " +
                                                 std::to_string(bytes) + ", file count: 3"));
    EXPECT_TRUE(LogsOfType(engine::LogType::Error).empty());
}

TEST_F(HotfixTest, NothingToDownloadStillPostsZerosAndWaitsForTheGoAhead) {
    Publish("DefaultPackage", "v1", 1, kContent);
    zelk::test::NginxServer nginx(root / "www");
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    auto package = HostPackage("DefaultPackage", nginx.Url(), true);
    {
        // The first run fills the cache. Its task goes out of scope before the second one is made,
        // so just one task is alive at a time.
        HotfixAssetPackages first(31);
        ASSERT_TRUE(RunTask(first));
    }
    // Without this RunTask would take the first run's event for the second's.
    need.clear();
    downloading.clear();
    HotfixAssetPackages second(31);
    ASSERT_TRUE(RunTask(second));
    ASSERT_EQ(need.size(), 1u);
    // The event is posted even with nothing to fetch, and RunTask has already checked that the
    // task held still until the go-ahead. No file is transferred, so no progress event follows.
    EXPECT_EQ(need[0].TotalDownloadCount, 0);
    EXPECT_EQ(need[0].TotalDownloadBytes, 0);
    EXPECT_TRUE(downloading.empty());
}

// Each completed update leaves only what its version references: the bundles and the
// manifest of the version before it go, those of the new one stay.
TEST_F(HotfixTest, ACompletedUpdateRemovesTheFilesOfOlderVersions) {
    const auto first = Publish("DefaultPackage", "v1", 1, kContent);
    zelk::test::NginxServer nginx(root / "www");
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    auto package = HostPackage("DefaultPackage", nginx.Url(), true);
    {
        HotfixAssetPackages run(31);
        ASSERT_TRUE(RunTask(run));
    }
    auto changed = kContent;
    // The new text has the same length as the old, 30000 characters, so the versions differ in
    // content and not in source size.
    changed["UI/Login.txt"] = std::string(30000, 'L');
    const auto second = Publish("DefaultPackage", "v2", 2, changed);
    need.clear();
    {
        HotfixAssetPackages run(31);
        ASSERT_TRUE(RunTask(run));
    }
    const fs::path cache = package->CacheFolder();
    std::set<std::string> kept, wanted;
    // Cached files carry the bundle's SHA-256 as their name, not its file name, so the expected
    // set is built from hashes.
    for (const auto& entry : fs::directory_iterator(cache / "files"))
        kept.insert(entry.path().filename().string());
    for (const auto& b : second.Manifest.Bundles) {
        wanted.insert(b.Sha256);
        if (b.ChunkIndex)
            wanted.insert(b.Sha256 + ".chunks");  // its kept chunk index, for the next delta update
    }
    // Comparing whole sets catches both a leftover of v1 and a file of v2 that was removed by
    // mistake.
    EXPECT_EQ(kept, wanted);
    // If both versions had the same bundles there would be nothing to remove, and the comparison
    // above would prove little.
    bool oldBundleChanged = false;
    for (const auto& b : first.Manifest.Bundles)
        oldBundleChanged |= wanted.count(b.Sha256) == 0;
    EXPECT_TRUE(oldBundleChanged) << "the second version must change a bundle";
    std::set<std::string> manifests;
    for (const auto& entry : fs::directory_iterator(cache / "manifests"))
        manifests.insert(entry.path().filename().string());
    for (const auto& name : manifests)
        EXPECT_TRUE(name.starts_with("v2")) << name;
    EXPECT_TRUE(Logged(engine::LogType::Log, "DefaultPackage: removed "));
    // Loading after the cleanup shows that the files left are enough to read the asset, and the
    // capital letters show that it comes from v2. The address is given without the ".txt"
    // extension.
    const auto login = zelk::test::AwaitFrames(package->LoadAssetAsync("Assets/GameRes/UI/Login"));
    EXPECT_EQ(login->Bytes(), std::vector<uint8_t>(30000, 'L')) << login->LastError();
}

TEST_F(HotfixTest, FailuresEndTheRunWithTheirLinesAndNoFurtherEvents) {
    const auto packed = Publish("DefaultPackage", "v1", 1, kContent);
    const std::string sig = zelk::test::ReadFile(root / "www" / "DefaultPackage_v1.json.sig");
    std::string badSig = sig;
    // One bit changes and the length stays the same, so the file still arrives whole and fails on
    // its content.
    badSig[5] ^= 0x40;
    std::string uiName;
    // The bundle's full file name is known only after packing, so it is looked up by its "UI_"
    // prefix.
    for (const auto& b : packed.Manifest.Bundles) {
        if (b.FileName.starts_with("UI_"))
            uiName = b.FileName;
    }
    std::string flippedUi = zelk::test::ReadFile(root / "www" / uiName);
    // A single bit in the middle leaves the size as the manifest states it; only the hash can tell
    // the difference.
    flippedUi[flippedUi.size() / 2] ^= 0x01;

    enum Fault { Hang, BadSignature, FlippedByte, NotFound };
    // Atomic because the test sets it between rows while the server's handler reads it.
    std::atomic<int> fault{Hang};
    zelk::test::RawHttpServer server([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& c) {
        // Drops the query, so "/DefaultPackage.version?t=1" is compared as
        // "/DefaultPackage.version". Without a '?' the find gives npos and the whole path stays.
        const std::string path = req.path.substr(0, req.path.find('?'));
        // Holds the connection for 3000 ms, ten times the 300 ms request time-out set below, and
        // then returns without an answer.
        if (fault == Hang) {
            c.Sleep(3000);
            return;
        }
        if (fault == NotFound && path == "/DefaultPackage.version") {
            c.Send(zelk::test::RawHttpServer::Answer("", "", 404, "Not Found"));
            return;
        }
        std::string body = zelk::test::ReadFile(root / "www" / path.substr(1));
        if (fault == BadSignature && path.ends_with(".sig"))
            body = badSig;
        if (fault == FlippedByte && path == "/" + uiName)
            body = flippedUi;
        c.Send(zelk::test::RawHttpServer::Answer(body));
    });
    // This is a static value shared by all tests; the fixture's TearDown puts 60000 back.
    AssetPackageUpdater::RequestTimeoutMs = 300;
    HostPackage("DefaultPackage", server.Url(), true);

    // The rows fail at the version, the manifest and the bundle step in turn. Only the last gets
    // as far as NeedHotfixEvent. All rows share one package and cache, so BadSignature has to come
    // before FlippedByte, whose valid manifest could otherwise already be stored as v1.json.
    const struct {
        Fault fault;
        const char* why;
        std::vector<std::string> errors;
        bool needPosted;
    } rows[] = {
        {Hang,
         "version request time-out",
         {"DefaultPackage: Update package version failed: ", "Updater(DefaultPackage) initialize failed"},
         false},
        {NotFound, "version 404", {"HTTP 404", "Updater(DefaultPackage) initialize failed"}, false},
        {BadSignature,
         "manifest with a bad signature",
         {"DefaultPackage: Update package manifest failed: manifest signature not valid",
          "Updater(DefaultPackage) initialize failed"},
         false},
        {FlippedByte,
         "bundle with a flipped byte",
         {"DefaultPackage: file " + uiName + " download failed: SHA-256 mismatch",
          "Updater(DefaultPackage) download failed"},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        fault = row.fault;
        // Events and log lines of the row before would otherwise satisfy this row's checks.
        need.clear();
        logs.clear();
        HotfixAssetPackages task(31);
        EXPECT_FALSE(RunTask(task));
        EXPECT_EQ(!need.empty(), row.needPosted);
        for (const auto& e : row.errors)
            EXPECT_TRUE(Logged(engine::LogType::Error, e)) << e;
        // A manifest that fails its signature check must not reach the cache, where a later start
        // could pick it up.
        if (row.fault == BadSignature) {
            EXPECT_FALSE(fs::exists(DataPath() / "Packages" / "DefaultPackage" / "manifests" / "v1.json"));
        }
        // The failing layer's own words reach the caller and, for the download, the log
        // with the package's name.
        EXPECT_EQ(task.LastFailure().Package, "DefaultPackage");
        EXPECT_FALSE(task.LastFailure().Error.empty());
        if (row.fault == FlippedByte) {
            EXPECT_TRUE(
                Logged(engine::LogType::Error, "DefaultPackage 下载失败: " + task.LastFailure().Error));
        }
        // No failure may leave a version active. This matters most for the flipped byte, where the
        // manifest was accepted and only a bundle failed.
        EXPECT_EQ(assetpkg::AssetSystem::GetDefaultPackage()->GetPackageVersion(), "");
    }
}

TEST_F(HotfixTest, ASecondPackagesProgressStartsAtTheFirstsBytes) {
    const auto first = Publish("DefaultPackage", "v1", 1, kContent);
    // One file makes one bundle, so the run's count is 3 + 1 = 4.
    const auto second = Publish("Extra", "e1", 1, {{"Sound/Theme.txt", std::string(70000, 's')}});
    zelk::test::NginxServer nginx(root / "www");
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    HostPackage("DefaultPackage", nginx.Url(), true);
    HostPackage("Extra", nginx.Url());
    int64_t firstBytes = 0, secondBytes = 0;
    for (const auto& b : first.Manifest.Bundles)
        firstBytes += b.Size;
    for (const auto& b : second.Manifest.Bundles)
        secondBytes += b.Size;

    HotfixAssetPackages task(31, {"DefaultPackage", "Extra"});
    ASSERT_TRUE(RunTask(task));
    ASSERT_EQ(need.size(), 1u);
    // Both packages are added up in a single event before any download starts, so one go-ahead
    // serves for both.
    EXPECT_EQ(need[0].TotalDownloadCount, 4);
    EXPECT_EQ(need[0].TotalDownloadBytes, firstBytes + secondBytes);
    bool sawSecond = false;
    for (const auto& e : downloading) {
        // Either value passing the first package's total marks an event of the second. Both must
        // then include the first package's share: a count of 4 with bytes counted again from zero
        // would fail here.
        if (e.CurrentDownloadCount > 3 || e.CurrentDownloadBytes > firstBytes) {
            sawSecond = true;
            EXPECT_GE(e.CurrentDownloadBytes, firstBytes);
            EXPECT_GE(e.CurrentDownloadCount, 3);
        }
    }
    // Makes sure the checks inside the loop ran at least once.
    EXPECT_TRUE(sawSecond);
    EXPECT_EQ(downloading.back().CurrentDownloadBytes, firstBytes + secondBytes);
    EXPECT_EQ(downloading.back().CurrentDownloadCount, 4);
    EXPECT_TRUE(Logged(engine::LogType::Log, "下载完成：Extra"));
}

TEST_F(HotfixTest, AMissingPackageFailsTheRun) {
    // No HostPackage call comes first, so the asset system knows no package of that name, and the
    // run ends before any event.
    HotfixAssetPackages task(31);
    EXPECT_FALSE(RunTask(task));
    EXPECT_TRUE(Logged(engine::LogType::Error, "Invalid package: DefaultPackage"));
    EXPECT_TRUE(need.empty());
}

// The application's end mid-download: the transfer stops and its thread is gone when
// CancelDownloads returns (the launcher calls it before the dispatcher the thread reports
// to goes away); the run then ends as a failed download.
TEST_F(HotfixTest, CancelDownloadsStopsARunningDownloadBeforeItReturns) {
    Publish("DefaultPackage", "v1", 1, kContent);
    // Both flags are set by the server's handler and polled by the test, hence atomic.
    std::atomic<bool> trickling{false};
    std::atomic<bool> peerGone{false};
    zelk::test::RawHttpServer server([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& c) {
        const std::string path = req.path.substr(0, req.path.find('?'));
        const std::string body = zelk::test::ReadFile(root / "www" / path.substr(1));
        // Version, manifest and signature are answered in full, so that the run gets as far as the
        // bundles.
        if (!path.ends_with(".bundle")) {
            c.Send(zelk::test::RawHttpServer::Answer(body));
            return;
        }
        // The answer is headers followed by body, so its size less the body's is the length of the
        // headers. They go out at once and the client starts to receive a body.
        const std::string answer = zelk::test::RawHttpServer::Answer(body);
        std::string_view rest(answer);
        if (!c.Send(rest.substr(0, answer.size() - body.size())))
            return;
        rest.remove_prefix(answer.size() - body.size());
        while (rest.size() > 1) {  // all but the last byte, 64 bytes every 20 ms
            // For a body of 200 bytes the pieces are 64, 64, 64 and 7, which leaves one unsent. A
            // failed send means that the client has closed the connection.
            if (!c.Send(rest.substr(0, std::min<std::size_t>(64, rest.size() - 1)))) {
                peerGone = true;
                return;
            }
            rest.remove_prefix(std::min<std::size_t>(64, rest.size() - 1));
            trickling = true;
            c.Sleep(20);
        }
        // Keeps the connection open, so that even a small bundle whose bytes soon run out cannot
        // complete before the cancel.
        c.Sleep(5000);  // the last byte never comes
    });
    HostPackage("DefaultPackage", server.Url(), true);
    HotfixAssetPackages task(31);
    // RunTask is no use here, as it returns only after the run has ended and this test must step
    // in mid-download.
    auto run = task.Run();
    ASSERT_TRUE(RunFramesUntil([&] { return !need.empty(); }));
    EventManager::Instance()->PostMessage(BeginDownloadPackageEvent());
    // Once a piece of a bundle has gone out, the cancel is sure to meet a transfer under way.
    ASSERT_TRUE(RunFramesUntil([&] { return trickling.load(); }));

    AssetPackageUpdater::CancelDownloads();
    // Waits at most 50 times 20 ms, one second. No frames run meanwhile, so the transfer has to
    // have been stopped without the frame loop's help.
    for (int i = 0; i < 50 && !peerGone; ++i)  // the trickle notices within one of its pauses
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(peerGone) << "the transfer still runs after CancelDownloads";
    // The run itself does need frames to notice the cancelled download and finish with false.
    EXPECT_FALSE(zelk::test::AwaitFrames(run));
    EXPECT_TRUE(Logged(engine::LogType::Error, "Updater(DefaultPackage) download failed"));
}

}  // namespace
}  // namespace zelk::client::plugins::assetbundle::test
