// Packages against a real nginx serving packed folders: first, repeated and incremental
// updates, atomic activation, cache clearing, and the attacks a mirror or a network in the
// middle can mount, each refused with the previous version still active and loadable.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "platform/curl/ResponseHead.h"
#include "support/ScratchDir.h"
#include "support/assetpkg/PackageFixture.h"
#include "support/assetpkg/RawHttpServer.h"
#include "testkit/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;
using zelk::test::Await;
using zelk::test::PackVersion;

// Each file lies in its own top folder and ends up in its own bundle, which is why the first
// update downloads three bundles.
const std::map<std::string, std::string> kV1{{"UI/Login.txt", "login v1"},
                                             {"Prefab/Entry.template", R"({"name":"Entry"})"},
                                             {"Config/Tips.txt", "tips"}};
// Changes one file and keeps the other two byte for byte, so an update from v1 has exactly one
// bundle to fetch.
std::map<std::string, std::string> V2() {
    auto c = kV1;
    c["UI/Login.txt"] = "login v2";
    return c;
}

// The count is filled in once the version and manifest steps have passed. After an earlier failure
// it stays 0, so a 0 means that there was nothing to fetch only together with ok.
struct Outcome {
    bool ok = false;
    std::string error;  // of the step that failed
    int downloadCount = 0;
    std::vector<std::string> fileErrors;
};

class PackageUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        zelk::test::WriteContent(dir.Path() / "content1", kV1);
        zelk::test::WriteContent(dir.Path() / "content2", V2());
    }

    std::shared_ptr<ResourcePackage> NewPackage(
        const std::string& host, const fs::path& cache, std::vector<PublicKey> keys = {},
        const std::string& fallback = "", const std::function<void(InitializeParameters&)>& tweak = {}) {
        auto package = std::make_shared<ResourcePackage>("DefaultPackage");
        InitializeParameters p;
        p.PlayMode = EPlayMode::HostPlayMode;
        p.DefaultHostServer = host;
        p.FallbackHostServer = fallback;
        p.CacheRoot = cache;
        p.PublicKeys = keys.empty() ? std::vector<PublicKey>{key.publicKey} : keys;
        p.DecryptionServices = std::make_shared<Offset18>();
        p.Transfer.RetryDelayMs = 10;
        p.Transfer.FailedTryAgain = 1;
        if (tweak)
            tweak(p);
        const auto r = Await(main, package->InitializeAsync(p));
        EXPECT_TRUE(r.Succeeded()) << r.Error;
        return package;
    }

    // Runs the three steps in their required order, since the version answer names the manifest
    // and the manifest decides what to download. The first failing step ends the run and supplies
    // the error text.
    Outcome Update(ResourcePackage& package) {
        Outcome o;
        const auto version = Await(main, package.UpdatePackageVersionAsync(true, 10));
        if (!version.Succeeded()) {
            o.error = version.Error;
            return o;
        }
        const auto manifest = Await(main, package.UpdatePackageManifestAsync(version.PackageVersion, 10));
        if (!manifest.Succeeded()) {
            o.error = manifest.Error;
            return o;
        }
        auto downloader = package.CreateResourceDownloader(2147483647, 1, 10);
        o.downloadCount = downloader->TotalDownloadCount();
        downloader->OnDownloadError = [&o](const std::string& f, const std::string& e) {
            o.fileErrors.push_back(f + ": " + e);
        };
        o.ok = Await(main, downloader->BeginDownload());
        if (!o.ok)
            o.error = downloader->Error();
        return o;
    }

    // Returns a load error in angle brackets in place of the text, so a failed load shows its
    // reason in the comparison that expected the content.
    std::string Load(ResourcePackage& package, const std::string& path) {
        auto handle = Await(main, package.LoadAssetAsync("Assets/GameRes/" + path));
        if (!handle->IsValid())
            return "<" + handle->LastError() + ">";
        // The bytes are copied out before Release gives the handle back.
        std::string text(handle->Bytes().begin(), handle->Bytes().end());
        handle->Release();
        return text;
    }

    using Offset18 = zelk::test::Offset18;

    zelk::core::test::ScratchDir dir;
    async::ManualDispatcher main;
    // Declared after main because members are built in order and destroyed in reverse: the
    // installed dispatcher is taken out before the one it refers to goes away.
    async::ScopedDispatcher install{main};
    Ed25519::KeyPair key = Ed25519::Generate();
};

TEST_F(PackageUpdateTest, FirstUpdateFetchesAllASecondNothingANewVersionOnlyWhatChanged) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    const fs::path cache = dir.Path() / "cache";

    auto first = NewPackage(nginx.Url(), cache);
    EXPECT_EQ(first->GetPackageVersion(), "");
    Outcome o = Update(*first);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 3);
    EXPECT_EQ(first->GetPackageVersion(), "v1");
    EXPECT_EQ(Load(*first, "UI/Login"), "login v1");
    EXPECT_EQ(Load(*first, "Prefab/Entry"), R"({"name":"Entry"})");

    auto second = NewPackage(nginx.Url(), cache);  // the next start of the application
    EXPECT_EQ(second->GetPackageVersion(), "v1");
    o = Update(*second);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 0);

    PackVersion(dir.Path() / "content2", www, "v2", 2, key);
    o = Update(*second);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 1);
    EXPECT_EQ(second->GetPackageVersion(), "v2");
    EXPECT_EQ(Load(*second, "UI/Login"), "login v2");
    EXPECT_EQ(Load(*second, "Config/Tips"), "tips");

    // The v1 UI bundle and manifest are no longer referenced.
    const std::size_t before = std::distance(fs::directory_iterator(cache / "DefaultPackage" / "files"), {});
    // One bundle and its kept chunk index, the v1 manifest, its signature and index.
    EXPECT_EQ(second->ClearUnusedCacheFiles(), 5u);
    EXPECT_EQ(std::distance(fs::directory_iterator(cache / "DefaultPackage" / "files"), {}), before - 2);
    EXPECT_EQ(Load(*second, "UI/Login"), "login v2");
}

// The clearing does not list a cache again that has not changed since it last did, but a
// file that appeared since (here a stray one, then a new version's) is still found, in this
// process and in the next.
TEST_F(PackageUpdateTest, TheClearingFindsWhatAppearedSinceItLastLooked) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    const fs::path cache = dir.Path() / "cache";
    const fs::path stray = cache / "DefaultPackage" / "files" / "stray";
    auto package = NewPackage(nginx.Url(), cache);
    ASSERT_TRUE(Update(*package).ok);
    // Folders changed in the last 100 ms are always listed: let them settle, so that the
    // clearing saves what it saw and the next one compares with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(package->ClearUnusedCacheFiles(), 0u);
    EXPECT_TRUE(fs::exists(cache / "DefaultPackage" / "swept"));
    EXPECT_EQ(package->ClearUnusedCacheFiles(), 0u);
    zelk::test::WriteFile(stray, "not referenced");
    EXPECT_EQ(package->ClearUnusedCacheFiles(), 1u);
    EXPECT_FALSE(fs::exists(stray));

    zelk::test::WriteFile(stray, "not referenced");
    auto next = NewPackage(nginx.Url(), cache);  // the next start, nothing to fetch
    Outcome o = Update(*next);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 0);
    EXPECT_EQ(next->ClearUnusedCacheFiles(), 1u);
    EXPECT_FALSE(fs::exists(stray));

    PackVersion(dir.Path() / "content2", www, "v2", 2, key);
    o = Update(*next);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 1);
    // One v1 bundle with its chunk index, the v1 manifest, its signature and index.
    EXPECT_EQ(next->ClearUnusedCacheFiles(), 5u);
    EXPECT_EQ(Load(*next, "UI/Login"), "login v2");
}

TEST_F(PackageUpdateTest, AVersionStaysInactiveUntilEverythingItNeedsIsVerified) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    auto package = NewPackage(nginx.Url(), dir.Path() / "cache");
    ASSERT_TRUE(Update(*package).ok);
    const auto v2 = PackVersion(dir.Path() / "content2", www, "v2", 2, key);
    // Runs the manifest step alone, which leaves the manifest accepted but one of its bundles not
    // yet downloaded.
    const auto manifest = Await(main, package->UpdatePackageManifestAsync("v2", 10));
    ASSERT_TRUE(manifest.Succeeded()) << manifest.Error;
    EXPECT_EQ(package->GetPackageVersion(), "v1");  // the new UI bundle is not here yet
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
    auto downloader = package->CreateResourceDownloader(4, 1, 10);
    ASSERT_TRUE(Await(main, downloader->BeginDownload()));
    // No separate activation call is made; the switch has happened by the time the download
    // reports success.
    EXPECT_EQ(package->GetPackageVersion(), "v2");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v2");
}

// Each row serves a tampered v2 (or something claiming to be newer) to a device on v1.
TEST_F(PackageUpdateTest, AttacksAreRefusedAndThePreviousVersionStaysActive) {
    const fs::path root = dir.Path() / "rows";
    const fs::path base = root / "base";
    PackVersion(dir.Path() / "content1", base, "v1", 1, key);
    const Ed25519::KeyPair other = Ed25519::Generate(), rotated = Ed25519::Generate();

    using Setup = std::function<void(const fs::path& www)>;
    auto copyBase = [&](const fs::path& www) { fs::copy(base, www, fs::copy_options::recursive); };
    auto packV2 = [&](const fs::path& www, const Ed25519::KeyPair& k, std::optional<int64_t> expires = {},
                      int64_t sequence = 2) {
        PackOptions o;
        o.ContentRoot = dir.Path() / "content2";
        o.OutputRoot = www;
        o.Version = "v2";
        o.Sequence = sequence;
        o.Expires = expires;
        o.PrivateKey = k.privateKey;
        o.Encrypt = true;
        return PackPackage(o);
    };
    auto uiBundle = [](const PackResult& r) {
        for (const auto& b : r.Manifest.Bundles)
            if (b.FileName.starts_with("UI_"))
                return b.FileName;
        return std::string();
    };
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const struct {
        const char* attack;
        Setup setup;
        std::vector<PublicKey> keys;  // empty: the build's one key
        const char* error;            // empty: accepted
        bool manifestSaved;
    } rows[] = {
        {"arbitrary content: signed by another key",
         [&](const fs::path& w) { packV2(w, other); },
         {},
         "manifest signature not valid",
         false},
        {"rotation: signed by a second accepted key",
         [&](const fs::path& w) { packV2(w, rotated); },
         {key.publicKey, rotated.publicKey},
         "",
         true},
        {"rollback: signed, older sequence",
         [&](const fs::path& w) { PackVersion(dir.Path() / "content2", w, "v0", 0, key); },
         {},
         "rollback refused: manifest sequence 0 is lower than the accepted 1",
         false},
        {"freeze: expired manifest",
         [&](const fs::path& w) { packV2(w, key, now - 60); },
         {},
         "expired",
         false},
        {"not yet expired is fine", [&](const fs::path& w) { packV2(w, key, now + 3600); }, {}, "", true},
        {"wrong package",
         [&](const fs::path& w) {
             PackVersion(dir.Path() / "content2", w, "v2", 2, key, true, "OtherPackage");
             fs::rename(w / "OtherPackage_v2.json", w / "DefaultPackage_v2.json");
             fs::rename(w / "OtherPackage_v2.json.sig", w / "DefaultPackage_v2.json.sig");
             zelk::test::WriteFile(w / "DefaultPackage.version", "v2");
         },
         {},
         "manifest is for package OtherPackage, not DefaultPackage",
         false},
        {"wrong version",
         [&](const fs::path& w) {
             packV2(w, key);
             fs::copy_file(w / "DefaultPackage_v2.json", w / "DefaultPackage_v3.json");
             fs::copy_file(w / "DefaultPackage_v2.json.sig", w / "DefaultPackage_v3.json.sig");
             zelk::test::WriteFile(w / "DefaultPackage.version", "v3");
         },
         {},
         "manifest is for version v2, not v3",
         false},
        {"mix and match: the old UI bundle under the new name",
         [&](const fs::path& w) {
             const auto r = packV2(w, key);
             for (const auto& entry : fs::directory_iterator(base)) {
                 if (entry.path().filename().string().starts_with("UI_") &&
                     entry.path().extension() == ".bundle")
                     fs::copy_file(entry.path(), w / uiBundle(r), fs::copy_options::overwrite_existing);
             }
         },
         {},
         "SHA-256 mismatch",
         true},
        {"endless data: a bundle longer than declared",
         [&](const fs::path& w) {
             const auto r = packV2(w, key);
             std::ofstream(w / uiBundle(r), std::ios::app) << std::string(1 << 20, 'E');
         },
         {},
         "more bytes than the declared size",
         true},
        {"endless data: a huge manifest",
         [&](const fs::path& w) {
             packV2(w, key);
             zelk::test::WriteFile(w / "DefaultPackage_v2.json", std::string((16 << 20) + 1, ' '));
         },
         {},
         "answer longer than 16777216 bytes",
         false},
        {"endless data: a huge version file",
         [&](const fs::path& w) {
             zelk::test::WriteFile(w / "DefaultPackage.version", std::string(4096, '9'));
         },
         {},
         "answer longer than 256 bytes",
         false},
        {"garbage version file",
         [&](const fs::path& w) { zelk::test::WriteFile(w / "DefaultPackage.version", "v2/../x"); },
         {},
         "not a version text",
         false},
        {"truncated manifest",
         [&](const fs::path& w) {
             packV2(w, key);
             const auto text = zelk::test::ReadFile(w / "DefaultPackage_v2.json");
             zelk::test::WriteFile(w / "DefaultPackage_v2.json", text.substr(0, text.size() / 2));
         },
         {},
         "manifest signature not valid",
         false},
        {"truncated bundle",
         [&](const fs::path& w) {
             const auto r = packV2(w, key);
             fs::resize_file(w / uiBundle(r), fs::file_size(w / uiBundle(r)) / 2);
         },
         {},
         "short file",
         true},
    };

    std::vector<std::function<void(const fs::path&)>> setups;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const fs::path www = root / std::to_string(i);
        copyBase(www);
        rows[i].setup(www);
    }
    zelk::test::NginxServer nginx(root);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.attack);
        const fs::path cache = dir.Path() / ("cache" + std::to_string(i));
        auto device = NewPackage(nginx.Url("/base"), cache, row.keys);
        ASSERT_TRUE(Update(*device).ok);
        // The same device, now pointed at the tampered mirror.
        auto package = NewPackage(nginx.Url("/" + std::to_string(i)), cache, row.keys);
        const Outcome o = Update(*package);
        const fs::path saved = cache / "DefaultPackage" / "manifests";
        EXPECT_EQ(
            fs::exists(saved / "v2.json") || fs::exists(saved / "v0.json") || fs::exists(saved / "v3.json"),
            row.manifestSaved);
        if (std::string(row.error).empty()) {
            EXPECT_TRUE(o.ok) << o.error;
            EXPECT_EQ(package->GetPackageVersion(), "v2");
            EXPECT_EQ(Load(*package, "UI/Login"), "login v2");
            continue;
        }
        EXPECT_FALSE(o.ok);
        EXPECT_NE(o.error.find(row.error), std::string::npos) << o.error;
        EXPECT_EQ(package->GetPackageVersion(), "v1");
        EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
        // Nothing of the bad content is in the cache: every cached file is one the v1 manifest names.
        for (const auto& f : fs::directory_iterator(cache / "DefaultPackage" / "files")) {
            const std::string sha = f.path().filename().string();
            if (sha.ends_with(".chunks"))
                continue;  // a kept chunk index: a plan's hint, every chunk is verified on use
            bool listed = false;
            for (const auto& b : package->ActiveManifest()->Bundles)
                listed |= b.Sha256 == sha;
            if (!listed) {
                EXPECT_EQ(Sha256::OfFile(f.path()), sha);  // a verified file of v2 at most
            }
        }
        // And a restart still comes up on v1.
        auto restarted = NewPackage(nginx.Url("/base"), cache, row.keys);
        EXPECT_EQ(restarted->GetPackageVersion(), "v1");
    }
}

TEST_F(PackageUpdateTest, TheVersionRequestDefeatsCachesAndFallsBackToTheSecondHost) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    std::vector<std::string> paths;
    zelk::test::RawHttpServer down([&](const zelk::test::RawRequest& r, zelk::test::RawConnection& c) {
        // The host is reachable but answers each request with 503, which must count as a failure
        // and send the request on to the fallback.
        c.Send(zelk::test::RawHttpServer::Answer("", "", 503, "Unavailable"));
    });
    auto package = std::make_shared<ResourcePackage>("DefaultPackage");
    InitializeParameters p;
    p.DefaultHostServer = down.Url();
    p.FallbackHostServer = nginx.Url();
    p.CacheRoot = dir.Path() / "cache";
    p.PublicKeys = {key.publicKey};
    p.DecryptionServices = std::make_shared<Offset18>();
    p.Transfer.RetryDelayMs = 10;
    ASSERT_TRUE(Await(main, package->InitializeAsync(p)).Succeeded());
    const Outcome o = Update(*package);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Load(*package, "Prefab/Entry"), R"({"name":"Entry"})");
    const auto seen = down.Seen();
    ASSERT_FALSE(seen.empty());
    // The query part keeps a cache in between from answering with the version text it stored for
    // the plain path.
    EXPECT_TRUE(seen[0].path.starts_with("/DefaultPackage.version?t=")) << seen[0].path;
}

// A connection cut inside an answer's headers, before its length, ends a transfer that
// libcurl calls complete with an empty body. For the manifest and its signature that was
// taken as the server's answer: the update failed as "signature not valid" and never asked
// the fallback host. Every request of the cut host must count as failed instead.
TEST_F(PackageUpdateTest, AnAnswerCutInItsHeadersIsAFailedRequestAndTheFallbackServesIt) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    zelk::test::RawHttpServer cut([&](const zelk::test::RawRequest&, zelk::test::RawConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nServer: cut\r\n");  // and the connection closes
    });
    auto package = NewPackage(cut.Url(), dir.Path() / "cache", {}, nginx.Url());
    const Outcome o = Update(*package);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
    bool manifestAsked = false;
    for (const auto& r : cut.Seen())
        manifestAsked |= r.path == "/DefaultPackage_v1.json";
    EXPECT_TRUE(manifestAsked);  // the cut host was asked first

    // Without the fallback the request fails as a failure of the network, by the one rule
    // of the HTTP paths.
    auto alone = NewPackage(cut.Url(), dir.Path() / "cache-alone");
    const auto version = Await(main, alone->UpdatePackageVersionAsync(true, 10));
    EXPECT_FALSE(version.Succeeded());
    EXPECT_EQ(version.Kind, FailureKind::Network);
    EXPECT_NE(version.Error.find(curlsupport::kCutHeadError), std::string::npos) << version.Error;
}

// A release whose bundle was half uploaded: a new player's download fails, the operator puts
// the previous version back. The failed release was only pending, so it raised no rollback
// floor: the previous version is accepted, becomes active and stays the floor after a restart.
TEST_F(PackageUpdateTest, APendingManifestRaisesNoRollbackFloorOnlyTheActiveVersionDoes) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    const auto v2 = PackVersion(dir.Path() / "content2", www, "v2", 2, key);
    for (const auto& b : v2.Manifest.Bundles) {
        if (b.FileName.starts_with("UI_"))
            fs::resize_file(www / b.FileName, fs::file_size(www / b.FileName) / 2);
    }
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    const fs::path cache = dir.Path() / "cache";
    auto package = NewPackage(nginx.Url(), cache);
    Outcome o = Update(*package);
    ASSERT_FALSE(o.ok);
    EXPECT_EQ(package->GetPackageVersion(), "");
    EXPECT_EQ(package->AcceptedSequence(), 0);

    zelk::test::WriteFile(www / "DefaultPackage.version", "v1");  // the previous version is back
    o = Update(*package);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
    EXPECT_EQ(package->AcceptedSequence(), 1);

    // Once v1 is active, a manifest below it is refused, also after a restart.
    PackVersion(dir.Path() / "content2", www, "v0", 0, key);
    auto restarted = NewPackage(nginx.Url(), cache);
    EXPECT_EQ(restarted->GetPackageVersion(), "v1");
    const auto refused = Await(main, restarted->UpdatePackageManifestAsync("v0", 10));
    EXPECT_FALSE(refused.Succeeded());
    EXPECT_EQ(refused.Kind, FailureKind::Rollback) << refused.Error;
}

// A device that installed a version which has since expired, or whose floor has risen past
// it, and a server that keeps naming that version: every update check fails with its kind
// instead of running the frozen version silently.
TEST_F(PackageUpdateTest, TheActiveVersionIsCheckedForExpiryAndSequenceAtEveryUpdate) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const struct {
        const char* row;
        int64_t expires;
        const char* sequenceFile;  // empty: none
        FailureKind kind;
    } rows[] = {
        {"expired", now - 60, "", FailureKind::Expired},
        {"below the floor", now + 3600, "5", FailureKind::Rollback},
    };
    const fs::path root = dir.Path() / "rows";
    std::vector<PackResult> packed;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        PackOptions o;
        o.ContentRoot = dir.Path() / "content1";
        o.OutputRoot = root / std::to_string(i);
        o.Version = "v1";
        o.Sequence = 1;
        o.Expires = rows[i].expires;
        o.PrivateKey = key.privateKey;
        packed.push_back(PackPackage(o));
    }
    zelk::test::NginxServer nginx(root);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.row);
        // Installed while it was valid: the cache holds it as the active version.
        const fs::path www = root / std::to_string(i);
        const fs::path cache = dir.Path() / ("cache" + std::to_string(i));
        const fs::path folder = cache / "DefaultPackage";
        fs::create_directories(folder / "files");
        fs::create_directories(folder / "manifests");
        fs::copy_file(www / "DefaultPackage_v1.json", folder / "manifests" / "v1.json");
        fs::copy_file(www / "DefaultPackage_v1.json.sig", folder / "manifests" / "v1.json.sig");
        for (const auto& b : packed[i].Manifest.Bundles)
            fs::copy_file(www / b.FileName, folder / "files" / b.Sha256);
        zelk::test::WriteFile(folder / "active", "v1");
        if (std::string(row.sequenceFile).size() > 0)
            zelk::test::WriteFile(folder / "sequence", row.sequenceFile);

        auto package = NewPackage(nginx.Url("/" + std::to_string(i)), cache);
        ASSERT_EQ(package->GetPackageVersion(), "v1");
        const auto version = Await(main, package->UpdatePackageVersionAsync(true, 10));
        ASSERT_TRUE(version.Succeeded()) << version.Error;
        ASSERT_EQ(version.PackageVersion, "v1");
        const auto manifest = Await(main, package->UpdatePackageManifestAsync(version.PackageVersion, 10));
        EXPECT_FALSE(manifest.Succeeded());
        EXPECT_EQ(manifest.Kind, row.kind) << manifest.Error;
        EXPECT_NE(manifest.Error.find("active version v1"), std::string::npos) << manifest.Error;
    }
}

// The cache is checked, not believed. Each row damages one cached bundle between two runs
// of the application: a bundle the launch needs (named by SetLaunchAssets) is verified by
// the update check and fetched again by that same update, with one warning naming it; any
// other bundle found of the wrong size or as a link is fetched by the update too, while one
// of the right size with changed bytes (found only by hashing, which the update check does
// not do for it) fails its first load with its name, is removed, and the next update
// fetches only that file. A link's target outside the cache is never touched.
TEST_F(PackageUpdateTest, ADamagedCacheFileIsFoundBeforeItsFirstUseAndFetchedAgain) {
    const fs::path www = dir.Path() / "www";
    const auto v1 = PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    std::vector<std::string> warnings;
    PackageLog::SetSink([&](PackageLog::Level level, const std::string& line) {
        if (level == PackageLog::Level::Warning)
            warnings.push_back(line);
    });
    const std::string entry = "Assets/GameRes/Prefab/Entry";
    const fs::path outside = dir.Path() / "outside";
    fs::create_directories(outside);

    enum class Fault { FlippedByte, Truncated, ZeroLength, Symlink };
    using Damage = std::function<void(const fs::path& file)>;
    const std::map<Fault, Damage> damage{
        {Fault::FlippedByte,
         [](const fs::path& f) {
             std::string bytes = zelk::test::ReadFile(f);
             bytes[bytes.size() / 2] ^= 0x40;
             zelk::test::WriteFile(f, bytes);
         }},
        {Fault::Truncated, [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 1); }},
        {Fault::ZeroLength, [](const fs::path& f) { fs::resize_file(f, 0); }},
        {Fault::Symlink,
         [&](const fs::path& f) {
             // The right bytes, but not in the cache: a link is never followed.
             fs::copy_file(f, outside / f.filename(), fs::copy_options::overwrite_existing);
             fs::remove(f);
             fs::create_symlink(outside / f.filename(), f);
         }},
    };
    const struct {
        const char* row;
        const char* asset;  // the asset whose bundle is damaged
        std::string text;
        Fault fault;
        bool sameUpdate;  // fetched by the next update, else its first load fails
    } rows[] = {
        {"launch bundle, flipped byte", "Prefab/Entry", R"({"name":"Entry"})", Fault::FlippedByte, true},
        {"launch bundle, truncated", "Prefab/Entry", R"({"name":"Entry"})", Fault::Truncated, true},
        {"launch bundle, zero length", "Prefab/Entry", R"({"name":"Entry"})", Fault::ZeroLength, true},
        {"launch bundle, symlink", "Prefab/Entry", R"({"name":"Entry"})", Fault::Symlink, true},
        {"content bundle, flipped byte", "UI/Login", "login v1", Fault::FlippedByte, false},
        {"content bundle, truncated", "UI/Login", "login v1", Fault::Truncated, true},
        {"content bundle, zero length", "UI/Login", "login v1", Fault::ZeroLength, true},
        {"content bundle, symlink", "UI/Login", "login v1", Fault::Symlink, true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.row);
        const fs::path cache = dir.Path() / ("cache" + std::to_string(i));
        auto first = NewPackage(nginx.Url(), cache);
        first->SetLaunchAssets({entry});
        ASSERT_TRUE(Update(*first).ok);
        const AssetInfo* asset = v1.Manifest.FindAsset("Assets/GameRes/" + std::string(row.asset));
        ASSERT_NE(asset, nullptr);
        const BundleInfo* bundle = v1.Manifest.FindBundle(asset->BundleName);
        const fs::path file = cache / "DefaultPackage" / "files" / bundle->Sha256;
        damage.at(row.fault)(file);
        warnings.clear();

        auto package = NewPackage(nginx.Url(), cache);  // the next run of the application
        package->SetLaunchAssets({entry});
        Outcome o = Update(*package);
        ASSERT_TRUE(o.ok) << o.error;
        if (row.sameUpdate) {
            EXPECT_EQ(o.downloadCount, 1);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(bundle->FileName), std::string::npos) << warnings[0];
            EXPECT_EQ(Load(*package, row.asset), row.text);
        } else {
            EXPECT_EQ(o.downloadCount, 0);  // not hashed by the update check
            auto handle = Await(main, package->LoadAssetAsync("Assets/GameRes/" + std::string(row.asset)));
            EXPECT_FALSE(handle->IsValid());
            EXPECT_EQ(handle->Failure(), FailureKind::HashMismatch);
            EXPECT_NE(handle->LastError().find(bundle->FileName), std::string::npos) << handle->LastError();
            EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
            EXPECT_EQ(Load(*package, "Prefab/Entry"), R"({"name":"Entry"})");  // the rest still loads
            o = Update(*package);
            ASSERT_TRUE(o.ok) << o.error;
            EXPECT_EQ(o.downloadCount, 1);
            EXPECT_EQ(Load(*package, row.asset), row.text);
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(Sha256::OfFile(file), bundle->Sha256);
        if (row.fault == Fault::Symlink) {
            EXPECT_EQ(Sha256::OfFile(outside / file.filename()), bundle->Sha256);  // left as it was
        }
        // Nothing else was fetched again: another run downloads nothing.
        EXPECT_EQ(Update(*NewPackage(nginx.Url(), cache)).downloadCount, 0);
    }
    PackageLog::SetSink({});
}

// A folder of the cache found as a link (planted, or left by a restore) is never followed:
// it is removed and made afresh, so the update writes, and the clearing of unused files
// removes, nothing in the folder it pointed to. Each row links one folder to a copy of a
// complete cache that holds a stray file (which the clearing would remove there).
TEST_F(PackageUpdateTest, ACacheFolderThatIsALinkIsMadeAfreshAndItsTargetIsLeftAlone) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    const fs::path seed = dir.Path() / "seed";
    ASSERT_TRUE(Update(*NewPackage(nginx.Url(), seed)).ok);
    const auto snapshot = [](const fs::path& root) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), root).string()] = zelk::test::ReadFile(entry.path());
        }
        return files;
    };
    const struct {
        const char* linked;  // the folder below the cache root that is a link
        const char* stray;   // where the stray file is, below the link's target
        int downloads;       // what the update fetches into the fresh folder
    } rows[] = {
        {"", "DefaultPackage/files/stray", 3},
        {"DefaultPackage", "files/stray", 3},
        {"DefaultPackage/files", "stray", 3},
        {"DefaultPackage/manifests", "stray.json", 0},  // the bundles are there; no version is active
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(std::string("linked: <CacheRoot>/") + row.linked);
        const fs::path cache = dir.Path() / ("cache" + std::to_string(i));
        const fs::path link = std::string(row.linked).empty() ? cache : cache / row.linked;
        const fs::path outside = dir.Path() / ("outside" + std::to_string(i));
        fs::copy(seed, cache, fs::copy_options::recursive);
        fs::copy(link, outside, fs::copy_options::recursive);
        zelk::test::WriteFile(outside / row.stray, "not referenced, not ours");
        const auto before = snapshot(outside);
        fs::remove_all(link);
        fs::create_symlink(outside, link);

        auto package = NewPackage(nginx.Url(), cache);
        const Outcome o = Update(*package);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(o.downloadCount, row.downloads);
        (void)package->ClearUnusedCacheFiles();
        EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(link)));
        EXPECT_EQ(snapshot(outside), before);
    }
}

// A slow mirror holds the player for one minimum-rate window, not for every try: with a
// default host that trickles (2 bytes a second) and a fallback that is fine, each request of
// the update (the version, the manifest, its signature and every bundle) is asked once of
// the slow host, fails too slow after the window, and its next try goes to the fallback.
// Alone, the slow host fails the update with its own kind.
TEST_F(PackageUpdateTest, ASlowDefaultHostIsTriedOnceAndEveryRequestMovesToTheFallback) {
    const fs::path www = dir.Path() / "www";
    const auto v1 = PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    const auto file = [&](const std::string& path) {
        return zelk::test::ReadFile(www / fs::path(path.substr(0, path.find('?'))).filename());
    };
    zelk::test::RawHttpServer slow([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& c) {
        const std::string bytes = file(req.path);
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) +
               "\r\nConnection: close\r\n\r\n");
        for (char byte : bytes) {
            c.Sleep(500);
            if (!c.Send(std::string(1, byte)))
                return;
        }
    });
    zelk::test::RawHttpServer good([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& c) {
        c.Send(zelk::test::RawHttpServer::Answer(file(req.path)));
    });
    const auto newPackage = [&](const std::string& fallback, const fs::path& cache, int tries) {
        return NewPackage(slow.Url(), cache, {}, fallback, [tries](InitializeParameters& p) {
            p.Transfer.FailedTryAgain = tries;
            p.Transfer.MinBytesPerSecond = 10000;  // a short window keeps the test quick
            p.Transfer.MinRateWindowMs = 300;
        });
    };
    const auto paths = [](const zelk::test::RawHttpServer& server) {
        std::multiset<std::string> seen;
        for (const auto& req : server.Seen())
            seen.insert(req.path.substr(0, req.path.find('?')));
        return seen;
    };

    auto package = newPackage(good.Url(), dir.Path() / "cache", 1);
    const Outcome o = Update(*package);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 3);
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
    std::multiset<std::string> each{"/DefaultPackage.version", "/DefaultPackage_v1.json",
                                    "/DefaultPackage_v1.json.sig"};
    for (const auto& bundle : v1.Manifest.Bundles) {
        each.insert("/" + bundle.FileName);
        if (bundle.ChunkIndex)  // fetched with the manifest, for later delta updates
            each.insert("/" + bundle.ChunkIndex->FileName);
    }
    EXPECT_EQ(paths(slow), each);
    EXPECT_EQ(paths(good), each);

    auto alone = newPackage("", dir.Path() / "cache-alone", 0);
    const auto version = Await(main, alone->UpdatePackageVersionAsync(true, 10));
    EXPECT_FALSE(version.Succeeded());
    EXPECT_EQ(version.Kind, FailureKind::TooSlow) << version.Error;
}

// A mirror as CDNs are: every small file is first redirected with a stock HTML page as the
// redirect's body (323 bytes on the version file, 138 on the signature, both over the
// caps of 256 and 64), and answered gzip-encoded (the 64-byte signature is longer on the
// wire). The caps count only the final answer's decoded body: the update succeeds, and a
// version file that decodes past its cap still fails.
TEST_F(PackageUpdateTest, TheCapsOfSmallFilesCountTheFinalDecodedBodyOnly) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    const auto gzip = [](const std::string& bytes) {
        httplib::detail::gzip_compressor compressor;
        std::string out;
        compressor.compress(bytes.data(), bytes.size(), true, [&out](const char* data, size_t length) {
            out.append(data, length);
            return true;
        });
        return out;
    };
    std::atomic<int> redirects{0}, gzipped{0};
    std::atomic<std::size_t> sigOnTheWire{0};
    zelk::test::RawHttpServer cdn([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& c) {
        const std::string path = req.path.substr(0, req.path.find('?'));
        const std::string bytes = zelk::test::ReadFile(www / fs::path(path).filename());
        if (path.ends_with(".bundle") || path.ends_with(".chunks")) {
            c.Send(zelk::test::RawHttpServer::Answer(bytes));
        } else if (!path.starts_with("/real/")) {
            ++redirects;
            const std::size_t size = path.ends_with(".sig") ? 138 : 323;
            c.Send(zelk::test::RawHttpServer::Answer(
                std::string(size, 'h'), "Location: /real" + path + "\r\nContent-Type: text/html\r\n", 302,
                "Found"));
        } else if (req.Header("accept-encoding").find("gzip") != std::string::npos) {
            ++gzipped;
            const std::string body = gzip(bytes);
            if (path.ends_with(".sig"))
                sigOnTheWire = body.size();
            c.Send(zelk::test::RawHttpServer::Answer(body, "Content-Encoding: gzip\r\n"));
        } else {
            c.Send(zelk::test::RawHttpServer::Answer(bytes));
        }
    });
    auto package = NewPackage(cdn.Url(), dir.Path() / "cache");
    const Outcome o = Update(*package);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
    EXPECT_EQ(redirects.load(), 3);  // version, manifest, signature
    EXPECT_EQ(gzipped.load(), 3);
    EXPECT_GT(sigOnTheWire.load(), 64u);

    zelk::test::WriteFile(www / "DefaultPackage.version", std::string(4096, '9'));  // tiny when gzipped
    const auto version = Await(main, package->UpdatePackageVersionAsync(true, 10));
    EXPECT_FALSE(version.Succeeded());
    EXPECT_EQ(version.Kind, FailureKind::TooLong) << version.Error;
}

// One 500 on the version file, the manifest or its signature used to end the update at
// once, while bundles got retries. They are all retried alike now (after a back-off), and a
// definite answer (404) is not asked again.
TEST_F(PackageUpdateTest, SmallFilesAreRetriedLikeBundlesAndADefiniteAnswerIsNot) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    const struct {
        const char* file;  // the one that fails first
        int status;
        bool ok;
        int asked;  // requests of that file
    } rows[] = {
        {"/DefaultPackage.version", 500, true, 2},
        {"/DefaultPackage_v1.json", 500, true, 2},
        {"/DefaultPackage_v1.json.sig", 503, true, 2},
        {"/DefaultPackage.version", 404, false, 1},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.status));
        std::atomic<int> asked{0};
        zelk::test::RawHttpServer cdn([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& c) {
            const std::string path = req.path.substr(0, req.path.find('?'));
            if (path == row.file && (asked++ == 0 || row.status == 404)) {
                c.Send(zelk::test::RawHttpServer::Answer("", "", row.status, "Failed"));
                return;
            }
            c.Send(zelk::test::RawHttpServer::Answer(zelk::test::ReadFile(www / path.substr(1))));
        });
        auto package = NewPackage(cdn.Url(), dir.Path() / ("cache" + std::to_string(i)));
        const Outcome o = Update(*package);
        EXPECT_EQ(o.ok, row.ok) << o.error;
        EXPECT_EQ(asked.load(), row.asked);
        if (!row.ok) {
            const auto version = Await(main, package->UpdatePackageVersionAsync(true, 10));
            EXPECT_EQ(version.Kind, FailureKind::HttpStatus) << version.Error;
            EXPECT_NE(version.Error.find("HTTP 404"), std::string::npos) << version.Error;
        }
    }
}

// A start reads the active version from the index written when it became active; the
// signature of the saved JSON is still verified, and an index that is not exactly that
// text (here one naming another hash for a bundle) is not believed: the JSON is parsed and
// the index written again.
// Rows: the small test content, and one whose manifest is large enough (3,000 assets) that
// its signature is checked beside the reading of its index.
TEST_F(PackageUpdateTest, AStartReadsTheActiveVersionFromItsIndexButNeverBelievesAnAlteredOne) {
    auto large = kV1;
    for (int i = 0; i < 3000; ++i)
        large["Many/item" + std::to_string(i) + ".txt"] = "item " + std::to_string(i);
    zelk::test::WriteContent(dir.Path() / "content-large", large);
    for (const char* content : {"content1", "content-large"}) {
        SCOPED_TRACE(content);
        const fs::path www = dir.Path() / (std::string("www-") + content);
        const auto v1 = PackVersion(dir.Path() / content, www, "v1", 1, key);
        zelk::test::NginxServer nginx(www);
        if (!nginx.Running())
            GTEST_SKIP() << nginx.Why();
        const fs::path cache = dir.Path() / (std::string("cache-") + content);
        ASSERT_TRUE(Update(*NewPackage(nginx.Url(), cache)).ok);
        const fs::path index = cache / "DefaultPackage" / "manifests" / "v1.index";
        ASSERT_TRUE(fs::exists(index));
        EXPECT_EQ(zelk::test::ReadFile(index), v1.Manifest.ToIndex());

        auto second = NewPackage(nginx.Url(), cache);
        EXPECT_EQ(second->GetPackageVersion(), "v1");
        EXPECT_EQ(Load(*second, "UI/Login"), "login v1");

        // A bundle replaced by other bytes and the index changed to name their hash.
        const BundleInfo* ui =
            v1.Manifest.FindBundle(v1.Manifest.FindAsset("Assets/GameRes/UI/Login")->BundleName);
        auto forged = v1.Manifest;
        for (auto& b : forged.Bundles) {
            if (b.FileName == ui->FileName)
                b.Sha256 = std::string(64, 'e');
        }
        zelk::test::WriteFile(index, forged.ToIndex());
        auto third = NewPackage(nginx.Url(), cache);
        EXPECT_EQ(third->GetPackageVersion(), "v1");
        ASSERT_NE(third->ActiveManifest(), nullptr);
        EXPECT_EQ(third->ActiveManifest()->FindBundle(ui->FileName)->Sha256, ui->Sha256);
        EXPECT_EQ(zelk::test::ReadFile(index), v1.Manifest.ToIndex());  // written again

        // And the saved JSON itself is verified at every start: a changed one is no version,
        // even with an index that matches it.
        const fs::path json = cache / "DefaultPackage" / "manifests" / "v1.json";
        std::string text = zelk::test::ReadFile(json);
        EXPECT_EQ(text.size() >= (std::size_t{256} << 10), std::string(content) == "content-large");
        const auto sequence = text.find("\"sequence\":1");
        ASSERT_NE(sequence, std::string::npos);
        text[sequence + 11] = '9';
        zelk::test::WriteFile(json, text);
        zelk::test::WriteFile(index, PackageManifest::Parse(text).ToIndex());
        EXPECT_EQ(NewPackage(nginx.Url(), cache)->GetPackageVersion(), "");
    }
}

// With many cached bundles the start looks at the cache beside its signature check, and the
// first update uses that look: a bundle cut short or removed before the run is fetched
// again, and so is one that a load found damaged and removed after the start.
TEST_F(PackageUpdateTest, TheStartsLookAtManyCachedBundlesMissesNoneThatWentMissing) {
    auto many = kV1;
    for (int i = 0; i < 1100; ++i)  // a bundle per first-level folder
        many["Many" + std::to_string(i) + "/item.txt"] = "item " + std::to_string(i);
    zelk::test::WriteContent(dir.Path() / "content-many", many);
    const fs::path www = dir.Path() / "www-many";
    const auto v1 = PackVersion(dir.Path() / "content-many", www, "v1", 1, key);
    ASSERT_GT(v1.Manifest.Bundles.size(), 1100u);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    const fs::path cache = dir.Path() / "cache-many";
    ASSERT_TRUE(Update(*NewPackage(nginx.Url(), cache)).ok);
    const auto fileOf = [&](const std::string& asset) {
        const AssetInfo* info = v1.Manifest.FindAsset("Assets/GameRes/" + asset);
        return cache / "DefaultPackage" / "files" / v1.Manifest.FindBundle(info->BundleName)->Sha256;
    };
    fs::resize_file(fileOf("Many7/item"), 1);
    fs::remove(fileOf("Many8/item"));
    Outcome o = Update(*NewPackage(nginx.Url(), cache));
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 2);

    std::string flipped = zelk::test::ReadFile(fileOf("Many9/item"));
    flipped[flipped.size() / 2] ^= 0x40;  // its size stays: only a load's hash finds it
    zelk::test::WriteFile(fileOf("Many9/item"), flipped);
    auto package = NewPackage(nginx.Url(), cache);
    auto handle = Await(main, package->LoadAssetAsync("Assets/GameRes/Many9/item"));
    EXPECT_EQ(handle->Failure(), FailureKind::HashMismatch);
    o = Update(*package);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 1);
    EXPECT_EQ(Load(*package, "Many9/item"), "item 9");
    EXPECT_EQ(Update(*NewPackage(nginx.Url(), cache)).downloadCount, 0);
}

// Every bundle arrives, but the version cannot be made active (the disk filled up just
// then; here a folder stands where the file "active" is replaced, after the package read
// it). The download used to report success while the previous version stayed active.
TEST_F(PackageUpdateTest, ADownloadWhoseVersionCannotBeActivatedFailsAndThePreviousStays) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    const fs::path cache = dir.Path() / "cache";
    auto package = NewPackage(nginx.Url(), cache);
    ASSERT_TRUE(Update(*package).ok);
    PackVersion(dir.Path() / "content2", www, "v2", 2, key);
    fs::remove(cache / "DefaultPackage" / "active");
    fs::create_directories(cache / "DefaultPackage" / "active" / "blocked");  // no file can take its name

    Outcome o = Update(*package);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("cannot make version v2 active"), std::string::npos) << o.error;
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");

    fs::remove_all(cache / "DefaultPackage" / "active");  // room again: nothing is fetched twice
    o = Update(*package);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.downloadCount, 0);
    EXPECT_EQ(package->GetPackageVersion(), "v2");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v2");
}

TEST_F(PackageUpdateTest, AnUnwritableCacheFailsAndUsesNothingHalfWritten) {
    auto package = std::make_shared<ResourcePackage>("DefaultPackage");
    InitializeParameters p;
    // /dev/null is a device file, so creating a folder below it fails for root as well, whom
    // missing write permission would not stop.
    p.CacheRoot = "/dev/null/cache";  // not a folder: nothing can be created below it
    const auto r = Await(main, package->InitializeAsync(p));
    EXPECT_FALSE(r.Succeeded());
    EXPECT_NE(r.Error.find("cannot create the cache folder"), std::string::npos) << r.Error;
}

}  // namespace

namespace {

// Slow retrieval, end to end: a mirror that trickles the new version's bundles.
TEST_F(PackageUpdateTest, ASlowMirrorFailsTheDownloadAndKeepsThePreviousVersion) {
    const fs::path www = dir.Path() / "www";
    PackVersion(dir.Path() / "content1", www, "v1", 1, key);
    // Lets one server answer promptly for v1 and slowly for v2. It is atomic because the handler
    // reads it while the test thread may write it.
    std::atomic<bool> trickle{false};
    zelk::test::RawHttpServer mirror([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& c) {
        const std::string path = req.path.substr(0, req.path.find('?'));
        // The leading slash has to go: joined to an absolute path, www would be dropped and the
        // file looked up from the root. The query was cut off above, as no file has it in its
        // name.
        const std::string body = zelk::test::ReadFile(www / path.substr(1));
        // Version and manifest files are answered at full speed, so the failure falls on the
        // bundle download.
        if (!trickle || !path.ends_with(".bundle")) {
            c.Send(zelk::test::RawHttpServer::Answer(body));
            return;
        }
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n");
        // Four bytes every 50 ms make about 80 bytes per second, far below the 4096 demanded over
        // a 300 ms window. The loop also ends as soon as Send fails, as it does once the client
        // has hung up.
        for (std::size_t at = 0; at < body.size() && c.Send(body.substr(at, 4)); at += 4)
            c.Sleep(50);
    });
    auto package = std::make_shared<ResourcePackage>("DefaultPackage");
    InitializeParameters p;
    p.DefaultHostServer = mirror.Url();
    p.CacheRoot = dir.Path() / "cache";
    p.PublicKeys = {key.publicKey};
    p.DecryptionServices = std::make_shared<Offset18>();
    p.Transfer.RetryDelayMs = 10;
    p.Transfer.FailedTryAgain = 1;
    p.Transfer.MinBytesPerSecond = 4096;
    p.Transfer.MinRateWindowMs = 300;
    ASSERT_TRUE(Await(main, package->InitializeAsync(p)).Succeeded());
    ASSERT_TRUE(Update(*package).ok);

    PackVersion(dir.Path() / "content2", www, "v2", 2, key);
    trickle = true;
    const Outcome o = Update(*package);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("slower than 4096 bytes/s"), std::string::npos) << o.error;
    // The UI bundle is the one that changed, and its failure is reported once although a retry is
    // allowed.
    ASSERT_EQ(o.fileErrors.size(), 1u);
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
}

TEST_F(PackageUpdateTest, EditorSimulationReadsTheContentFolderWithoutBundles) {
    auto package = std::make_shared<ResourcePackage>("DefaultPackage");
    InitializeParameters p;
    p.PlayMode = EPlayMode::EditorSimulateMode;
    p.SimulateContentRoot = dir.Path() / "content1";
    ASSERT_TRUE(Await(main, package->InitializeAsync(p)).Succeeded());
    EXPECT_EQ(package->GetAssetInfo("Assets/GameRes/Prefab/Entry").AssetType, "ObjectTemplate");
    EXPECT_EQ(Load(*package, "UI/Login"), "login v1");
    zelk::test::WriteFile(dir.Path() / "content1" / "UI" / "Login.txt", "edited");
    EXPECT_EQ(Load(*package, "UI/Login"), "edited");  // straight from the folder
    EXPECT_EQ(package->LoadedBundleCount(), 0u);
    // No host server was configured, and the version step must still succeed.
    EXPECT_TRUE(Await(main, package->UpdatePackageVersionAsync(true, 1)).Succeeded());
}

}  // namespace

namespace {

// Offline mode without a built-in version: the initialization fails, and a load from the
// package is then a failed load (an invalid handle and an error line), not an exception.
TEST_F(PackageUpdateTest, ALoadFromAPackageWhoseInitializationFailedGivesAnInvalidHandle) {
    auto package = std::make_shared<ResourcePackage>("DefaultPackage");
    InitializeParameters p;
    p.PlayMode = EPlayMode::OfflinePlayMode;
    p.BuildinRoot = dir.Path() / "no-builtin";
    const auto r = Await(main, package->InitializeAsync(p));
    ASSERT_FALSE(r.Succeeded());
    EXPECT_EQ(r.Kind, FailureKind::NotInitialized);
    std::vector<std::string> errors;
    PackageLog::SetSink([&](PackageLog::Level level, const std::string& line) {
        if (level == PackageLog::Level::Error)
            errors.push_back(line);
    });
    std::shared_ptr<AssetHandle> handle;
    ASSERT_NO_THROW(handle = Await(main, package->LoadAssetAsync("Assets/GameRes/UI/Login")));
    PackageLog::SetSink({});
    EXPECT_FALSE(handle->IsValid());
    EXPECT_EQ(handle->Failure(), FailureKind::NotInitialized);
    EXPECT_TRUE(handle->Bytes().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Assets/GameRes/UI/Login"), std::string::npos) << errors[0];
}

TEST_F(PackageUpdateTest, OneUpdateAtATime) {
    zelk::test::RawHttpServer slow([](const zelk::test::RawRequest&, zelk::test::RawConnection& c) {
        // The wait keeps the first update running while the second one is started.
        c.Sleep(300);
        c.Send(zelk::test::RawHttpServer::Answer("v1"));
    });
    auto package = NewPackage(slow.Url(), dir.Path() / "cache");
    auto first = package->UpdatePackageVersionAsync(true, 5);
    auto second = package->UpdatePackageManifestAsync("v1", 5);
    // The refused call does not throw by itself; it returns a task that is already complete and
    // raises the logic_error from Get.
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_THROW(second.Get(), std::logic_error);
    const auto version = Await(main, std::move(first));
    EXPECT_TRUE(version.Succeeded()) << version.Error;
    EXPECT_EQ(version.PackageVersion, "v1");
    // Once it completed, the next update may start.
    EXPECT_TRUE(Await(main, package->UpdatePackageVersionAsync(true, 5)).Succeeded());
}

}  // namespace
