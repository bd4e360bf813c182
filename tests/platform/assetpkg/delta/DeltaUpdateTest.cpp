// Delta updates end to end: versions packed by the packer, served by nginx (and by a raw
// server for the attacks), fetched by packages whose caches hold earlier versions. Each
// step's cache must equal, byte for byte, a fresh full download of the same version.
#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "support/assetpkg/PackageFixture.h"
#include "support/assetpkg/RawHttpServer.h"
#include "testkit/NginxServer.h"
#include "testkit/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;
using zelk::test::Await;

std::string RandomText(std::mt19937& rng, std::size_t n, bool compressible) {
    static const char* kWords[] = {"spawn ", "enemy ", "health=", "12 ", "0.5 ", "zone ", "level ", "\n"};
    std::string s;
    if (!compressible) {
        s.resize(n);
        for (auto& c : s)
            c = static_cast<char>(rng());
        return s;
    }
    while (s.size() < n)
        s += kWords[rng() % 8];
    s.resize(n);
    return s;
}

// Content of a small game: textures (incompressible), configuration (compressible) and
// code modules, in three bundles.
struct Content {
    std::map<std::string, std::string> files;
    std::mt19937 rng{11};

    Content() {
        for (int i = 0; i < 12; ++i)
            files["Tex/t" + std::to_string(i) + ".png"] = RandomText(rng, 192 << 10, false);
        for (int i = 0; i < 16; ++i)
            files["Cfg/c" + std::to_string(i) + ".txt"] = RandomText(rng, 48 << 10, true);
        for (const char* module : {"Hotfix", "Game", "Ui", "Net", "Ai", "Net2"}) {
            std::string& bytes = files["Assembly/" + std::string(module) + ".dll.bytes"];
            bytes = RandomText(rng, 160 << 10, true);
            for (std::size_t i = 0; i < bytes.size(); i += 5)
                bytes[i] = static_cast<char>(rng());
        }
    }
    void Edit(const std::string& file, std::size_t at, const std::string& insert) { files[file].insert(at, insert); }
};

struct Step {
    bool ok = false;
    std::string error;
    int64_t planned = 0;
    int64_t transferred = 0;
    int requests = 0;
};

class DeltaUpdateTest : public ::testing::Test {
protected:
    std::shared_ptr<ResourcePackage> NewPackage(const std::string& host, const fs::path& cache) {
        auto package = std::make_shared<ResourcePackage>("DefaultPackage");
        InitializeParameters p;
        p.PlayMode = EPlayMode::HostPlayMode;
        p.DefaultHostServer = host;
        p.CacheRoot = cache;
        p.PublicKeys = {key.publicKey};
        p.DecryptionServices = std::make_shared<Offset18>();
        p.Transfer.RetryDelayMs = 10;
        const auto r = Await(main, package->InitializeAsync(p));
        EXPECT_TRUE(r.Succeeded()) << r.Error;
        return package;
    }

    Step Update(ResourcePackage& package) {
        Step s;
        const auto version = Await(main, package.UpdatePackageVersionAsync(true, 10));
        const OperationResult manifest = version.Succeeded()
                                             ? Await(main, package.UpdatePackageManifestAsync(version.PackageVersion, 10))
                                             : static_cast<const OperationResult&>(version);
        if (!manifest.Succeeded()) {
            s.error = manifest.Error;
            return s;
        }
        auto downloader = package.CreateResourceDownloader(2147483647, 1, 10);
        s.planned = downloader->TotalDownloadBytes();
        s.ok = Await(main, downloader->BeginDownload());
        s.error = downloader->Error();
        s.transferred = downloader->TransferredBytes();
        s.requests = downloader->RequestCount();
        return s;
    }

    void Publish(const Content& c, const fs::path& www, const std::string& version, int64_t sequence) {
        const fs::path folder = dir.Path() / ("content-" + version);
        zelk::test::WriteContent(folder, c.files);
        zelk::test::PackVersion(folder, www, version, sequence, key);
    }

    // The bundles of the active version are the same bytes in both caches.
    static void ExpectSameBundles(ResourcePackage& a, ResourcePackage& b) {
        ASSERT_TRUE(a.ActiveManifest() && b.ActiveManifest());
        EXPECT_EQ(a.ActiveManifest()->ToJson(), b.ActiveManifest()->ToJson());
        for (const auto& bundle : a.ActiveManifest()->Bundles) {
            SCOPED_TRACE(bundle.FileName);
            const auto one = zelk::test::ReadFile(a.CacheFolder() / "files" / bundle.Sha256);
            const auto two = zelk::test::ReadFile(b.CacheFolder() / "files" / bundle.Sha256);
            EXPECT_EQ(one.size(), static_cast<std::size_t>(bundle.Size));
            EXPECT_TRUE(one == two);
        }
    }

    int64_t ChangedBundleBytes(ResourcePackage& before, const PackageManifest& after) {
        int64_t bytes = 0;
        for (const auto& b : after.Bundles) {
            bool had = false;
            for (const auto& old : before.ActiveManifest()->Bundles)
                had |= old.Sha256 == b.Sha256;
            bytes += had ? 0 : b.Size;
        }
        return bytes;
    }

    using Offset18 = zelk::test::Offset18;

    zelk::core::test::ScratchDir dir;
    async::ManualDispatcher main;
    async::ScopedDispatcher install{main};
    Ed25519::KeyPair key = Ed25519::Generate();
};

TEST_F(DeltaUpdateTest, EachStepFetchesOnlyWhatChangedAndEndsAsAFullDownloadWould) {
    const fs::path www = dir.Path() / "www";
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    Content c;
    Publish(c, www, "v1", 1);
    auto device = NewPackage(nginx.Url(), dir.Path() / "device");
    const Step first = Update(*device);
    ASSERT_TRUE(first.ok) << first.error;

    struct Row {
        const char* name;
        std::function<void(Content&)> change;
        double atMostShareOfWhole;  // of the changed bundles' whole bytes
    };
    const std::vector<Row> rows = {
        {"one module changes",
         [](Content& c) {
             for (int i = 0; i < 20; ++i)
                 c.files["Assembly/Game.dll.bytes"][1000 + 31 * i] ^= 1;  // rebuilt: changes throughout
         },
         0.5},
        {"a few assets change",
         [](Content& c) {
             c.Edit("Cfg/c3.txt", 1000, "new line\n");
             c.Edit("Cfg/c9.txt", 20000, "another\n");
             c.files["Tex/t4.png"] = RandomText(c.rng, 192 << 10, false);  // a texture recompressed
         },
         0.4},
        {"files are added and removed",
         [](Content& c) {
             c.files.erase("Tex/t7.png");
             c.files["Tex/t12.png"] = RandomText(c.rng, 100 << 10, false);
             c.files["Cfg/c16.txt"] = RandomText(c.rng, 30 << 10, true);
         },
         0.4},
    };
    int version = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change(c);
        ++version;
        Publish(c, www, "v" + std::to_string(version), version);
        const auto manifest = PackageManifest::Parse(
            zelk::test::ReadFile(www / ("DefaultPackage_v" + std::to_string(version) + ".json")));
        const int64_t whole = ChangedBundleBytes(*device, manifest);
        const Step step = Update(*device);
        ASSERT_TRUE(step.ok) << step.error;
        EXPECT_EQ(device->GetPackageVersion(), "v" + std::to_string(version));

        auto fresh = NewPackage(nginx.Url(), dir.Path() / ("fresh" + std::to_string(version)));
        const Step full = Update(*fresh);
        ASSERT_TRUE(full.ok) << full.error;
        ExpectSameBundles(*device, *fresh);

        std::cout << "[ delta    ] " << row.name << ": " << step.transferred << " bytes in " << step.requests
                  << " requests (planned " << step.planned << "); the changed bundles whole: " << whole
                  << " bytes; a fresh download: " << full.transferred << " bytes in " << full.requests
                  << " requests\n";
        EXPECT_GT(step.transferred, 0);
        EXPECT_LE(step.transferred, static_cast<int64_t>(row.atMostShareOfWhole * static_cast<double>(whole)));
        // The planned totals are what was really transferred (no retries in this table),
        // but for the multipart answers' part headers.
        EXPECT_GE(step.transferred, step.planned);
        EXPECT_LE(step.transferred, step.planned + step.planned / 100);
        device->ClearUnusedCacheFiles();
    }
}

}  // namespace
