// Starting the asset system: host splitting, the two services, the launch task.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <set>

#include "AssetBundleFixture.h"
#include "launcher/fsm/launch/tasks/InitAssetSystem.h"
#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/Packer.h"
#include "platform/engine/app/Application.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificate.h"
#include "support/assetpkg/RawHttpServer.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/base/Exception.h"
#include "zelk/plugins/assetbundle/AssetSystemInitializer.h"
#include "zelk/plugins/assetbundle/BundleResourceLoader.h"
#include "zelk/plugins/assetbundle/DefaultQueryService.h"

namespace zelk::client::plugins::assetbundle::test {
namespace {

// Checks how the asset system is brought up, from the "hot_fix" host setting and the list of
// built-in files to a default package that answers requests. The smaller tests take host splitting
// and the two services alone; the larger ones start the system through InitAssetSystem or
// AssetSystemInitializer and then query real local servers. Settings, project config and the asset
// system are global, so a test sets its values before it starts the system. To start it again with
// other values, it destroys and initializes the asset system first.
TEST(AssetSystemInitializer, SplitsHotFixIntoDefaultAndFallbackHosts) {
    const struct {
        const char* hotFix;
        bool debug;
        const char* defaultHost;
        const char* fallbackHost;
    } rows[] = {
        {"A|||B", false, "A", "B"},
        {"A", false, "A", "A"},
        {"A|||", false, "A", "A"},
        {"", false, "", ""},
        {"A|||B", true, "A/debug", "B/debug"},
        {"A", true, "A/debug", "A/debug"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.hotFix) + (row.debug ? " debug" : ""));
        const auto [d, f] = AssetSystemInitializer::SplitHosts(row.hotFix, row.debug);
        EXPECT_EQ(d, row.defaultHost);
        EXPECT_EQ(f, row.fallbackHost);
    }
}

TEST(DefaultDecryptionService, SkipsEighteenBytesAndReadsOnlyFromFiles) {
    DefaultDecryptionService service;
    const assetpkg::DecryptFileInfo info{"ui.bundle", "/x/ui.bundle"};
    // The offset is answered for a path at which the test has put no file, so the service must not
    // need to open it.
    EXPECT_EQ(service.LoadFromFileOffset(info), 18u);
    EXPECT_EQ(service.GetManagedReadBufferSize(), 1024u);
    // Reading from memory or a stream is refused with an exception instead of a default value, so
    // a caller cannot go on with wrong data.
    EXPECT_THROW(service.LoadFromMemory(info), core::NotImplementedException);
    EXPECT_THROW(service.LoadFromStream(info), core::NotImplementedException);
}

// Adds a writer for the built-in files list, which DefaultQueryService reads in its constructor.
// The list therefore has to be written before the service is made.
class QueryServiceTest : public AssetBundleTest {
protected:
    // The view gets an explicit size because the bytes may hold zeros; an empty list is nothing
    // but zeros, and a C string would end at the first.
    void WriteList(const std::vector<uint8_t>& bytes) {
        WriteResource("BundleBuildinFilesManifest.bytes",
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

TEST_F(QueryServiceTest, AnswersFromTheBuiltinFilesList) {
    WriteList(assetpkg::WriteBuildinFilesList({"ui_1.bundle", "Prefab_2.bundle"}));
    DefaultQueryService service;
    EXPECT_TRUE(service.QueryStreamingAssets("ui_1.bundle"));
    // The form with a package name looks in the same list, whose entries carry no package.
    EXPECT_TRUE(service.QueryStreamingAssets("DefaultPackage", "Prefab_2.bundle"));
    EXPECT_FALSE(service.QueryStreamingAssets("UI_1.bundle"));  // ordinal, case-sensitive
    EXPECT_FALSE(service.QueryStreamingAssets(""));
}

TEST_F(QueryServiceTest, AnEmptyListAnswersFalseAMissingOrTruncatedOneFails) {
    // Four zero bytes are a count of 0: a valid list without entries, which is not the same as a
    // missing one.
    WriteList({0, 0, 0, 0});
    DefaultQueryService empty;
    EXPECT_FALSE(empty.QueryStreamingAssets("ui_1.bundle"));
    EXPECT_FALSE(empty.QueryStreamingAssets(""));

    (void)engine::Resources::UnloadUnusedAssets();
    // The count says 2, but only one entry follows, of length 1 with the text "a". The data ends
    // where the second should begin, so the constructor throws instead of keeping half a list.
    WriteList({2, 0, 0, 0, 1, 'a'});
    EXPECT_THROW(DefaultQueryService{}, core::EndOfStreamException);
    // Now the resource itself is gone, which is reported as an IOException.
    std::filesystem::remove(root / "builtin" / "Resources" / "BundleBuildinFilesManifest.bytes");
    (void)engine::Resources::UnloadUnusedAssets();
    EXPECT_THROW(DefaultQueryService{}, core::IOException);
}

TEST_F(QueryServiceTest, InitAssetSystemStartsTheDefaultPackageAndTheBundleResourceManager) {
    // Even an empty list is enough for the start; with no list at all the task fails, as a later
    // test shows.
    WriteList({0, 0, 0, 0});
    // Answers "v9" whatever the path is, so the path has to be checked from the recorded requests
    // further down.
    zelk::test::RawHttpServer content([](const zelk::test::RawRequest&, zelk::test::RawConnection& c) {
        c.Send(zelk::test::RawHttpServer::Answer("v9"));
    });
    auto settings = Settings();
    // Has to be configured before the task runs, since the development flag decides whether
    // "/debug" is added to the hosts.
    settings.developmentBuild = true;
    engine::Application::Configure(settings);
    ProjectConfig::SetConfig("hot_fix", content.Url() + "|||" + content.Url("/fallback"));

    // Image copies an earlier build left beside the package caches.
    zelk::test::WriteFile(DataPath() / "Packages" / "_images" / "0123abcd", "old image");
    InitAssetSystem task;
    EXPECT_EQ(task.Order(), 30);
    // Set to another mode on purpose: the check for HostPlayMode after the run then shows that the
    // task chose the mode itself.
    InitAssetSystem::AssetInitializeMode = EAssetInitializeMode::OfflinePlayMode;
    EXPECT_TRUE(zelk::test::AwaitFrames(task.Run()));
    EXPECT_EQ(InitAssetSystem::AssetInitializeMode, EAssetInitializeMode::HostPlayMode);
    auto* manager = resource::ResourceManager::Instance();
    ASSERT_NE(manager, nullptr);
    // The cast gives null for a loader of another type, so this checks which loader the resource
    // manager was started with.
    EXPECT_NE(dynamic_cast<BundleResourceLoader*>(&manager->Loader()), nullptr);
    auto package = assetpkg::AssetSystem::GetDefaultPackage();
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->PackageName(), "DefaultPackage");
    EXPECT_EQ(package->PlayMode(), assetpkg::EPlayMode::HostPlayMode);
    EXPECT_EQ(package->CacheFolder(), DataPath() / "Packages" / "DefaultPackage");

    // The development build asks below "/debug" of the default host.
    const auto version = zelk::test::AwaitFrames(package->UpdatePackageVersionAsync(true, 5));
    ASSERT_TRUE(version.Succeeded()) << version.Error;
    EXPECT_EQ(version.PackageVersion, "v9");
    // A single request means that the default host's answer was enough and the fallback was not
    // asked. The assertion also guards the index 0 below.
    ASSERT_EQ(content.Requests(), 1);
    EXPECT_TRUE(content.Seen()[0].path.starts_with("/debug/DefaultPackage.version?t="))
        << content.Seen()[0].path;
    EXPECT_TRUE(Logged(engine::LogType::Log, "InitAssetSystem: asset system started in"));
    EXPECT_FALSE(std::filesystem::exists(DataPath() / "Packages" / "_images"));
}

// A content server over TLS with a certificate of a private CA: untrusted, the version
// request fails; the build setting "HttpCaFile" (the gateway's) makes it trusted.
TEST_F(QueryServiceTest, AContentServerOverTlsIsTrustedThroughTheBuildSettingsCaFile) {
    WriteList({0, 0, 0, 0});
    core::test::TestCertificate certificate;
    core::test::LocalHttpServer tls(certificate);
    // The route has no "/debug" in front, which fits a start without the development flag.
    tls.Server().Get(R"(/DefaultPackage\.version)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("v7", "text/plain");
    });
    tls.Start();
    ProjectConfig::SetConfig("hot_fix", tls.Url("", "localhost"));

    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        // Goes in before the asset system is made anew, so that each pass starts with its own
        // value.
        core::BuildSettings::Set("HttpCaFile", trusted ? certificate.CertPath() : "");
        // A package from the untrusted pass would otherwise live on into the trusted one.
        assetpkg::AssetSystem::Destroy();
        assetpkg::AssetSystem::Initialize();
        zelk::test::AwaitFrames(AssetSystemInitializer::Initialize(EAssetInitializeMode::HostPlayMode));
        auto package = assetpkg::AssetSystem::GetDefaultPackage();
        ASSERT_NE(package, nullptr);
        const auto version = zelk::test::AwaitFrames(package->UpdatePackageVersionAsync(false, 5));
        // The start itself succeeds in both passes, since the package exists either way; trust
        // shows only in the request, which leaves the version empty when it fails.
        EXPECT_EQ(version.Succeeded(), trusted) << version.Error;
        EXPECT_EQ(version.PackageVersion, trusted ? "v7" : "");
    }
    // The fixture's TearDown resets only the public keys, so this global setting has to be cleared
    // here or it would reach later tests.
    core::BuildSettings::Set("HttpCaFile", "");
}

// The packer's built-in copy is what the client reads: packed with a built-in folder,
// the package starts offline from it and loads an asset; in host mode against a server
// with a newer version, only the bundle that changed is downloaded, the built-in ones
// are used where they are.
TEST_F(QueryServiceTest, ContentPackedIntoTheBuiltinFolderIsReadOfflineAndNotDownloaded) {
    const std::map<std::string, std::string> v1{{"UI/Login.txt", "login"},
                                                {"Prefab/Entry.template", R"({"name":"Entry"})"}};
    zelk::test::WriteContent(root / "content-v1", v1);
    assetpkg::PackOptions o;
    o.ContentRoot = root / "content-v1";
    o.OutputRoot = root / "www";
    o.Version = "v1";
    // The private half of the fixture's pair. The initializer is given no key by this test; the
    // public half is in the build settings from SetUp.
    o.PrivateKey = key.privateKey;
    o.Encrypt = true;
    o.BuildinRoot = engine::Application::BuiltinFilesPath();
    const auto builtin = assetpkg::PackPackage(o);

    zelk::test::AwaitFrames(AssetSystemInitializer::Initialize(EAssetInitializeMode::OfflinePlayMode));
    auto offline = assetpkg::AssetSystem::GetDefaultPackage();
    ASSERT_NE(offline, nullptr);
    // The built-in version is active right after the start, without any update call, and no server
    // is running yet.
    EXPECT_EQ(offline->GetPackageVersion(), "v1");
    const auto handle = zelk::test::AwaitFrames(offline->LoadAssetAsync("Assets/GameRes/UI/Login"));
    ASSERT_TRUE(handle && handle->IsValid()) << (handle ? handle->LastError() : "no handle");
    EXPECT_EQ(std::string(handle->Bytes().begin(), handle->Bytes().end()), "login");
    // The handle is given back before the asset system it came from is destroyed further down.
    handle->Release();

    // v2 changes the UI folder only.
    zelk::test::WriteContent(root / "content-v2",
                             {{"UI/Login.txt", "login 2"}, *v1.find("Prefab/Entry.template")});
    // The Prefab entry is copied over from v1 as it is, so its bundle packs to the same file name
    // again.
    o.ContentRoot = root / "content-v2";
    o.Version = "v2";
    // With the built-in root cleared, v2 goes to the served folder only and the client's built-in
    // copy stays at v1.
    o.BuildinRoot.clear();
    const auto v2 = assetpkg::PackPackage(o);
    core::test::LocalHttpServer server;
    // The logger runs on the server's threads while the test reads the list, so both sides take
    // this lock.
    std::mutex mutex;
    std::vector<std::string> fetched;
    server.Server().set_mount_point("/", (root / "www").string());
    server.Server().set_logger([&](const httplib::Request& req, const httplib::Response&) {
        std::lock_guard lock(mutex);
        fetched.push_back(req.path);
    });
    server.Start();
    // One host without "|||" serves as both default and fallback.
    ProjectConfig::SetConfig("hot_fix", server.Url(""));
    assetpkg::AssetSystem::Destroy();
    assetpkg::AssetSystem::Initialize();
    zelk::test::AwaitFrames(AssetSystemInitializer::Initialize(EAssetInitializeMode::HostPlayMode));
    auto host = assetpkg::AssetSystem::GetDefaultPackage();
    ASSERT_NE(host, nullptr);
    // The order matters: the version names the manifest to fetch, and the downloader can work out
    // what is missing only once that manifest is active.
    const auto version = zelk::test::AwaitFrames(host->UpdatePackageVersionAsync(true, 10));
    ASSERT_TRUE(version.Succeeded()) << version.Error;
    ASSERT_EQ(version.PackageVersion, "v2");
    const auto manifest = zelk::test::AwaitFrames(host->UpdatePackageManifestAsync("v2", 10));
    ASSERT_TRUE(manifest.Succeeded()) << manifest.Error;
    auto downloader = host->CreateResourceDownloader(4, 0, 10);
    // Of v2's two bundles, the one already built in must not be counted.
    EXPECT_EQ(downloader->TotalDownloadCount(), 1);
    EXPECT_TRUE(zelk::test::AwaitFrames(downloader->BeginDownload())) << downloader->Error();

    std::set<std::string> unchanged, changed;
    for (const auto& b : builtin.Manifest.Bundles)
        unchanged.insert(b.FileName);
    // erase returns 0 for a name that v1 did not have, and such a name goes into `changed`. With
    // UI_a and Prefab_p in v1 and UI_b and Prefab_p in v2, `changed` ends up holding just UI_b.
    for (const auto& b : v2.Manifest.Bundles) {
        if (!unchanged.erase(b.FileName))
            changed.insert(b.FileName);
    }
    ASSERT_EQ(changed.size(), 1u);
    ASSERT_EQ(unchanged.size(), 1u);  // the Prefab bundle, built in
    std::lock_guard lock(mutex);
    std::vector<std::string> bundlesFetched;
    // Leaves out the version and manifest requests and cuts each path down to the file name, the
    // form in which the manifest lists its bundles.
    for (const auto& path : fetched) {
        if (path.ends_with(".bundle"))
            bundlesFetched.push_back(path.substr(path.rfind('/') + 1));
    }
    // Comparing as a vector rather than a set also catches the same bundle being fetched twice.
    EXPECT_EQ(bundlesFetched, std::vector<std::string>{*changed.begin()});
}

TEST_F(QueryServiceTest, WithoutTheBuiltinFilesListTheTaskFails) {
    // No list is written in this test. The failure is held in the task and comes out at Get, after
    // frames have let the run complete.
    InitAssetSystem task;
    auto run = task.Run();
    EXPECT_TRUE(RunFramesUntil([&] { return run.IsCompleted(); }));
    EXPECT_THROW(run.Get(), core::IOException);
}

TEST_F(QueryServiceTest, AnUnsupportedModeIsRefused) {
    // The value 7 is cast in to stand for an unsupported mode. The call itself does not throw: it
    // returns a run that is complete without a single frame, and Get throws.
    auto run = AssetSystemInitializer::InitializePackage("P", static_cast<EAssetInitializeMode>(7), false);
    ASSERT_TRUE(run.IsCompleted());
    EXPECT_THROW(run.Get(), core::NotSupportedException);
}

}  // namespace
}  // namespace zelk::client::plugins::assetbundle::test
