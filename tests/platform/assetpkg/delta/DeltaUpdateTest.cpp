// Delta updates end to end: versions packed by the packer, served by nginx (and by a raw
// server for the attacks), fetched by packages whose caches hold earlier versions. Each
// step's cache must equal, byte for byte, a fresh full download of the same version.
#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "platform/assetpkg/delta/DeltaPlan.h"
#include "platform/assetpkg/delta/UpdateCost.h"
#include "support/assetpkg/PackageFixture.h"
#include "support/assetpkg/RawHttpServer.h"
#include "testkit/ContentBytes.h"
#include "testkit/NginxServer.h"
#include "testkit/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;
using zelk::test::Await;

// Takes the generator by reference, so each call moves it on: a second call with the same size
// gives other bytes, which is how the tests get a changed texture of unchanged length.
std::string RandomText(std::mt19937& rng, std::size_t n, bool compressible) {
    return zelk::test::ContentBytes(
        rng, n, compressible ? zelk::test::ContentKind::Text : zelk::test::ContentKind::Random);
}

// Content of a small game: textures (incompressible), configuration (compressible) and
// code modules, in three bundles.
struct Content {
    // Keys are paths below the content folder. The tests edit this map in place and publish it
    // again, so changes add up from one version to the next.
    std::map<std::string, std::string> files;
    // The fixed seed makes a run repeatable. Later edits draw from the same generator after the
    // constructor has used it, so a replaced texture does not repeat its old bytes.
    std::mt19937 rng{11};

    Content() {
        // Sizes matter for the limits in the tests: 12 textures of 192 KiB are 2304 KiB, 16
        // configuration files of 48 KiB are 768 KiB, and 6 modules of 160 KiB are 960 KiB. One
        // changed file is thus a small share of its group.
        for (int i = 0; i < 12; ++i)
            files["Tex/t" + std::to_string(i) + ".png"] = RandomText(rng, 192 << 10, false);
        for (int i = 0; i < 16; ++i)
            files["Cfg/c" + std::to_string(i) + ".txt"] = RandomText(rng, 48 << 10, true);
        for (const char* module : {"Hotfix", "Game", "Ui", "Net", "Ai", "Net2"}) {
            std::string& bytes = files["Assembly/" + std::string(module) + ".dll.bytes"];
            bytes = zelk::test::ContentBytes(rng, 160 << 10, zelk::test::ContentKind::Code);
        }
    }
    // Inserts rather than overwrites, so the bytes after `at` move up by the length of `insert`.
    // `at` must not lie past the end of the file, or std::string::insert throws; a mistyped name
    // creates an empty entry, which then throws for an `at` above 0.
    void Edit(const std::string& file, std::size_t at, const std::string& insert) {
        files[file].insert(at, insert);
    }
};

// What one Update measured. When the version or manifest step fails, the three numbers stay 0 and
// `ok` stays false, with the reason in `error`.
struct Step {
    bool ok = false;
    std::string error;
    int64_t planned = 0;
    int64_t transferred = 0;
    int requests = 0;
};

class DeltaUpdateTest : public ::testing::Test {
protected:
    // Stands for one device: the cache path decides what it already holds, so two packages with
    // different paths share nothing on disk. A failed initialization is recorded with EXPECT,
    // since ASSERT cannot be used in a function that returns a value; the package is returned in
    // that case too.
    std::shared_ptr<ResourcePackage> NewPackage(const std::string& host, const fs::path& cache,
                                                const std::string& fallback = "") {
        auto package = std::make_shared<ResourcePackage>("DefaultPackage");
        InitializeParameters p;
        p.PlayMode = EPlayMode::HostPlayMode;
        p.DefaultHostServer = host;
        p.FallbackHostServer = fallback;
        p.CacheRoot = cache;
        // The public half of the pair that Publish hands to the packer, so the versions and the
        // packages of one test must use the same fixture object.
        p.PublicKeys = {key.publicKey};
        p.DecryptionServices = std::make_shared<Offset18>();
        // A short delay keeps the rows that provoke retries quick.
        p.Transfer.RetryDelayMs = 10;
        const auto r = Await(main, package->InitializeAsync(p));
        EXPECT_TRUE(r.Succeeded()) << r.Error;
        return package;
    }

    // Runs the whole sequence in its required order: ask for the version, load that version's
    // manifest, then download what it needs. It asserts nothing itself, because some callers
    // expect a failure.
    Step Update(ResourcePackage& package) {
        Step s;
        const auto version = Await(main, package.UpdatePackageVersionAsync(true, 10));
        // A failed version request skips the manifest request, and its result is carried on as the
        // base type, so the one check below covers both steps.
        const OperationResult manifest =
            version.Succeeded() ? Await(main, package.UpdatePackageManifestAsync(version.PackageVersion, 10))
                                : static_cast<const OperationResult&>(version);
        if (!manifest.Succeeded()) {
            s.error = manifest.Error;
            return s;
        }
        auto downloader = package.CreateResourceDownloader(2147483647, 1, 10);
        // Read before the download begins, so it is the plan made from the cache as it stands; the
        // counters read after the download tell what really happened.
        s.planned = downloader->TotalDownloadBytes();
        s.ok = Await(main, downloader->BeginDownload());
        s.error = downloader->Error();
        s.transferred = downloader->TransferredBytes();
        s.requests = downloader->RequestCount();
        return s;
    }

    // Writes the content to a folder of its own per version, so a file erased from `c` does not
    // linger from an earlier one. The packed output of the versions goes to the same `www`, where
    // earlier manifests remain for the cost prediction. Callers raise `sequence` together with the
    // version.
    void Publish(const Content& c, const fs::path& www, const std::string& version, int64_t sequence) {
        const fs::path folder = dir.Path() / ("content-" + version);
        zelk::test::WriteContent(folder, c.files);
        zelk::test::PackVersion(folder, www, version, sequence, key);
    }

    // The bundles of the active version are the same bytes in both caches.
    static void ExpectSameBundles(ResourcePackage& a, ResourcePackage& b) {
        // ASSERT leaves just this helper: the test is marked as failed, but its caller runs on.
        ASSERT_TRUE(a.ActiveManifest() && b.ActiveManifest());
        EXPECT_EQ(a.ActiveManifest()->ToJson(), b.ActiveManifest()->ToJson());
        for (const auto& bundle : a.ActiveManifest()->Bundles) {
            SCOPED_TRACE(bundle.FileName);
            const auto one = zelk::test::ReadFile(a.CacheFolder() / "files" / bundle.Sha256);
            // The hash from the manifest of `a` also names the file in the cache of `b`, because
            // the two manifests were compared just before.
            const auto two = zelk::test::ReadFile(b.CacheFolder() / "files" / bundle.Sha256);
            EXPECT_EQ(one.size(), static_cast<std::size_t>(bundle.Size));
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bundles, large binary
            // strings, on a mismatch.
            EXPECT_TRUE(one == two);
        }
    }

    // Adds up the full sizes of the bundles in `after` whose hash the active manifest lacks. A
    // bundle with the same bytes under another name counts as 0. Call it before the update: once
    // `after` is active, the result is 0. The package must have an active version.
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

    // Declared first and so destroyed last, after the other members. googletest builds a new
    // fixture for each test, so folder and key are not shared between tests.
    zelk::core::test::ScratchDir dir;
    async::ManualDispatcher main;
    // Built from `main`, so it must stay declared after it; it is also destroyed before it.
    async::ScopedDispatcher install{main};
    Ed25519::KeyPair key = Ed25519::Generate();
};

// One device is carried through v1 to v4, and each row's change builds on the content of the row
// before. A package with an empty cache downloads the same version in full as the reference.
TEST_F(DeltaUpdateTest, EachStepFetchesOnlyWhatChangedAndEndsAsAFullDownloadWould) {
    const fs::path www = dir.Path() / "www";
    zelk::test::NginxServer nginx(www);
    // Without a running nginx the test is reported as skipped, with the reason, not as failed.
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
             // `i` runs from 0 to 19, so the flipped bits lie in bytes 1000, 1031 and so on up to
             // 1589. The length stays the same, so nothing behind them moves.
             for (int i = 0; i < 20; ++i)
                 c.files["Assembly/Game.dll.bytes"][1000 + 31 * i] ^= 1;  // rebuilt: changes throughout
         },
         0.5},
        {"a few assets change",
         [](Content& c) {
             // Nine inserted bytes shift the rest of the file. The delta stays small because
             // chunks end by content, so the borders after the edit are found again at their
             // shifted places.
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
        // v1 is already out, so the rows publish v2, v3 and v4. The number serves as the sequence
        // too.
        ++version;
        Publish(c, www, "v" + std::to_string(version), version);
        // Read straight from the server's folder, because the figures below are needed before the
        // device has seen this version.
        const auto manifest = PackageManifest::Parse(
            zelk::test::ReadFile(www / ("DefaultPackage_v" + std::to_string(version) + ".json")));
        // Has to be taken before Update, which replaces the active manifest it compares with.
        const int64_t whole = ChangedBundleBytes(*device, manifest);
        // What the packer tells the team this step costs the players of the previous version.
        int64_t predicted = -1, indexes = 0;
        // Picks the entry for the version this device has now. If there is none, `predicted` stays
        // -1 and the equality check below fails.
        for (const auto& cost : delta::CostsFromEarlierVersions(www, "DefaultPackage", manifest)) {
            if (cost.Version == device->GetPackageVersion())
                predicted = cost.DeltaBytes;
        }
        // A bundle whose file name the active manifest lacks is new to the device, so the size of
        // its chunk index is added. Update counts only the downloader's bytes, which leave the
        // indexes out.
        for (const auto& b : manifest.Bundles) {
            if (!device->ActiveManifest()->FindBundle(b.FileName))
                indexes += b.ChunkIndex->Size;
        }
        const Step step = Update(*device);
        ASSERT_TRUE(step.ok) << step.error;
        EXPECT_EQ(device->GetPackageVersion(), "v" + std::to_string(version));

        // A cache folder per version, so the reference download finds nothing to reuse from an
        // earlier row.
        auto fresh = NewPackage(nginx.Url(), dir.Path() / ("fresh" + std::to_string(version)));
        const Step full = Update(*fresh);
        ASSERT_TRUE(full.ok) << full.error;
        ExpectSameBundles(*device, *fresh);

        std::cout << "[ delta    ] " << row.name << ": " << step.transferred << " bytes in " << step.requests
                  << " requests (planned " << step.planned << "); the changed bundles whole: " << whole
                  << " bytes; a fresh download: " << full.transferred << " bytes in " << full.requests
                  << " requests\n";
        EXPECT_GT(step.transferred, 0);
        // The chunk indexes come beside the manifest, before the download.
        EXPECT_EQ(predicted, step.planned + indexes);
        // The limit is a share of the changed bundles, not of the whole version: with 1,000,000
        // changed bytes and a share of 0.4, at most 400,000 may be transferred.
        EXPECT_LE(step.transferred,
                  static_cast<int64_t>(row.atMostShareOfWhole * static_cast<double>(whole)));
        // The planned totals are what was really transferred (no retries in this table),
        // but for the multipart answers' part headers.
        EXPECT_GE(step.transferred, step.planned);
        // One per cent is left for the part headers: a plan of 200,000 bytes may end at 202,000.
        // The division is on integers, so a plan below 100 bytes would leave no room at all.
        EXPECT_LE(step.transferred, step.planned + step.planned / 100);
        // Comes after the comparisons. The next row then starts from the bundles of the version
        // just activated, the same base its prediction is made for.
        device->ClearUnusedCacheFiles();
    }
}

// How the raw server below answers range requests of bundles.
enum class Ranges { Honest, AlteredBytes, WrongOffset, ExtraPart, MissingPart, Ignored, AlteredEverywhere };

// Answers from the files in `www`, read anew for each request, so a version published later is
// served without a restart. The two switches are atomic because the test sets them while the
// server may be answering.
struct RangeServer {
    // Must stay the first member: the tests write `RangeServer server{www}`, which fills it by
    // position.
    fs::path www;
    std::atomic<Ranges> mode{Ranges::Honest};
    std::atomic<bool> alterIndexes{false};

    // Turns "bytes=0-99,200-299" into {0, 99} and {200, 299}, with both ends inclusive as in the
    // header. Open ranges such as "500-" or "-500" are not supported: std::stoll throws on the
    // empty half.
    static std::vector<std::pair<int64_t, int64_t>> Parse(std::string value) {
        std::vector<std::pair<int64_t, int64_t>> out;
        value = value.substr(6);  // "bytes="
        std::size_t at = 0;
        while (at < value.size()) {
            // After the last comma `find` gives npos, which the minimum turns into the end of the
            // text; `at` then becomes one past the end and the loop stops.
            const auto comma = std::min(value.find(',', at), value.size());
            const std::string one = value.substr(at, comma - at);
            const auto dash = one.find('-');
            out.emplace_back(std::stoll(one.substr(0, dash)), std::stoll(one.substr(dash + 1)));
            at = comma + 1;
        }
        return out;
    }

    // Chooses the answer in steps: find the file, alter an index, send anything but a bundle
    // whole, then apply the mode to bundles. Version files and manifests are therefore unaltered
    // in every mode, so a row tests only how indexes and bundle data are handled.
    std::string Answer(const zelk::test::RawRequest& req) const {
        const std::string path = req.path.substr(0, req.path.find('?'));
        std::string bytes = zelk::test::ReadFile(www / fs::path(path).filename());
        // Read once, so a single answer cannot mix two modes if the test switches meanwhile.
        const Ranges m = mode.load();
        // Independent of the mode, so an index can be wrong while the ranges are honest. Flipping
        // one bit keeps the length and changes just the hash.
        if (path.ends_with(".chunks") && alterIndexes)
            bytes[bytes.size() - 1] ^= 1;
        if (!path.ends_with(".bundle"))
            return zelk::test::RawHttpServer::Answer(bytes);
        // Done before any slicing, so whole answers carry the wrong byte as well as ranges that
        // cover it. Falling back to the whole file cannot help in this mode.
        if (m == Ranges::AlteredEverywhere)
            bytes[bytes.size() / 2] ^= 1;
        const std::string range = req.Header("range");
        if (range.empty() || m == Ranges::Ignored)
            return zelk::test::RawHttpServer::Answer(bytes);
        auto ranges = Parse(range);
        const std::string total = "/" + std::to_string(bytes.size());
        // Both ends are inclusive, hence the + 1: slice(0, 9) gives ten bytes.
        auto slice = [&](int64_t first, int64_t last) {
            return bytes.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
        };
        // A request for 100-199 is answered with 101-199, 99 bytes, and the Content-Range says so.
        // The data is genuine but not what was asked for.
        if (m == Ranges::WrongOffset) {
            for (auto& [first, last] : ranges)
                first += 1;
        }
        std::string body;
        // HTTP answers a single range with a plain body and a Content-Range header. ExtraPart and
        // MissingPart change nothing here; they need a request with two or more ranges.
        if (ranges.size() == 1) {
            body = slice(ranges[0].first, ranges[0].second);
            if (m == Ranges::AlteredBytes)
                body[body.size() / 2] ^= 1;
            return zelk::test::RawHttpServer::Answer(body,
                                                     "Content-Range: bytes " +
                                                         std::to_string(ranges[0].first) + "-" +
                                                         std::to_string(ranges[0].second) + total + "\r\n",
                                                     206, "Partial Content");
        }
        // Puts bytes 0 to 9 after the requested parts, as a well-formed part with its own range.
        if (m == Ranges::ExtraPart)
            ranges.emplace_back(0, 9);
        // At least two ranges are left at this point, so the answer still has one part or more.
        if (m == Ranges::MissingPart)
            ranges.pop_back();
        // Each part states its own Content-Range, worked out after the changes above. The line
        // break before "--SEP" belongs to the delimiter and not to the data of the part before it.
        for (const auto& [first, last] : ranges) {
            std::string part = slice(first, last);
            if (m == Ranges::AlteredBytes)
                part[0] ^= 1;
            body += "\r\n--SEP\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " +
                    std::to_string(first) + "-" + std::to_string(last) + total + "\r\n\r\n" + part;
        }
        // The two trailing dashes mark the end of the multipart body; a missing part therefore
        // shows in a complete answer, not in one that breaks off.
        body += "\r\n--SEP--\r\n";
        return zelk::test::RawHttpServer::Answer(body, "Content-Type: multipart/byteranges; boundary=SEP\r\n",
                                                 206, "Partial Content");
    }
};

// Each row has its own device, brought to v1 while the server is honest, because a successful
// update uses up the v1 starting point. The rows then update to the same v2 under different modes.
TEST_F(DeltaUpdateTest, EveryBadAnswerIsRefusedAndNoBadByteIsActivated) {
    const fs::path www = dir.Path() / "www";
    Content c;
    Publish(c, www, "v1", 1);
    RangeServer server{www};
    // The handler refers to `server`, which is declared earlier and so outlives the connection
    // handling.
    zelk::test::RawHttpServer cdn([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& conn) {
        conn.Send(server.Answer(req));
    });
    struct Row {
        const char* name;
        Ranges mode;
        bool alterIndexes;
        bool succeeds;
        bool delta;    // the bundles come by delta (else whole)
        int requests;  // the downloader's, for the two changed bundles; -1: not checked
    };
    // The counts follow from two changed bundles. Honest ranges take one request per bundle, 2 in
    // all; with a rejected index each bundle is fetched whole, again 2; ignored ranges cost a
    // range request and a whole file per bundle, 4. Where retries come in, the count is left
    // unchecked.
    const std::vector<Row> rows = {
        {"honest ranges", Ranges::Honest, false, true, true, 2},
        {"a chunk index that does not match the manifest", Ranges::Honest, true, true, false, 2},
        {"altered bytes in the ranges", Ranges::AlteredBytes, false, true, false, -1},
        {"range answers from the wrong offset", Ranges::WrongOffset, false, true, false, -1},
        {"a multipart answer with an extra part", Ranges::ExtraPart, false, true, true, -1},
        {"a multipart answer with a missing part", Ranges::MissingPart, false, true, true, -1},
        // One range request each, then the whole file: a 200 is not retried as ranges.
        {"a server that ignores ranges", Ranges::Ignored, false, true, false, 4},
        {"altered bytes in ranges and whole files", Ranges::AlteredEverywhere, false, false, false, -1},
    };
    std::vector<std::shared_ptr<ResourcePackage>> devices;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        devices.push_back(NewPackage(cdn.Url(), dir.Path() / ("device" + std::to_string(i))));
        ASSERT_TRUE(Update(*devices.back()).ok);
    }
    const auto v1 = PackageManifest::Parse(zelk::test::ReadFile(www / "DefaultPackage_v1.json"));
    // One edit in a configuration file and one new texture change two bundles; the code bundle
    // stays as it was.
    c.Edit("Cfg/c3.txt", 1000, "new line\n");
    c.files["Tex/t4.png"] = RandomText(c.rng, 192 << 10, false);
    Publish(c, www, "v2", 2);
    const auto v2 = PackageManifest::Parse(zelk::test::ReadFile(www / "DefaultPackage_v2.json"));
    // Any device would do, since they are all at v1, but it must be measured before the loop
    // updates the first one.
    const int64_t whole = ChangedBundleBytes(*devices[0], v2);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        server.mode = row.mode;
        server.alterIndexes = row.alterIndexes;
        ResourcePackage& device = *devices[i];
        // The server's counter runs on across rows. The difference also covers version, manifest
        // and index requests, which the downloader does not count.
        const int before = cdn.Requests();
        const Step step = Update(device);
        std::cout << "[ delta    ] " << row.name << ": " << (step.ok ? "ok" : step.error) << ", "
                  << step.transferred << " bytes in " << step.requests << " requests ("
                  << cdn.Requests() - before << " at the server in all)\n";
        EXPECT_EQ(step.ok, row.succeeds) << step.error;
        if (row.requests >= 0) {
            EXPECT_EQ(step.requests, row.requests);
        }
        // After a failed download the device must still report v1, although the v2 manifest had
        // already been loaded.
        EXPECT_EQ(device.GetPackageVersion(), row.succeeds ? "v2" : "v1");
        if (row.delta) {
            // Half the changed bundles' size separates the two ways: a delta stays below it, while
            // a fallback moves at least the whole size.
            EXPECT_LT(step.transferred, whole / 2);
        } else if (row.succeeds) {
            EXPECT_GE(step.transferred, whole);
        }
        // An index that is not the manifest's is never kept (nor planned from).
        if (row.alterIndexes) {
            // Checks only bundles new in v2. Those carried over from v1 may keep the indexes they
            // got while the server was honest.
            for (const auto& b : v2.Bundles) {
                if (!v1.FindBundle(b.FileName)) {
                    EXPECT_FALSE(fs::exists(device.CacheFolder() / "files" / (b.Sha256 + ".chunks")));
                }
            }
        }
        // Every cached file named by a hash holds exactly those bytes, whatever was served.
        for (const auto& f : fs::directory_iterator(device.CacheFolder() / "files")) {
            const std::string name = f.path().filename().string();
            // A SHA-256 in hex has 64 characters, so names with a suffix such as ".chunks" are
            // passed over. The check also runs for the row that fails.
            if (name.size() == 64) {
                EXPECT_EQ(Sha256::OfFile(f.path()), name);
            }
        }
        if (row.succeeds) {
            for (const auto& b : v2.Bundles)
                EXPECT_TRUE(zelk::test::ReadFile(device.CacheFolder() / "files" / b.Sha256) ==
                            zelk::test::ReadFile(www / b.FileName));
        } else {
            // The failure must come from a hash check; a network error would not show that the
            // altered bytes were noticed.
            EXPECT_EQ(step.error.find("SHA-256") != std::string::npos ||
                          step.error.find("hash") != std::string::npos,
                      true)
                << step.error;
        }
    }
}

// The first host fails on range requests only, so full downloads and manifests still come from it.
// One device goes to v2 through the fallback; the second stays at v1 for the cancel.
TEST_F(DeltaUpdateTest, AFailedRangeRequestIsRetriedOnTheFallbackHostAndACancelStopsTheAssembly) {
    const fs::path www = dir.Path() / "www";
    Content c;
    Publish(c, www, "v1", 1);
    RangeServer honest{www};
    // `stall` is set by the test to switch the handler, and `stalled` is set by the handler to
    // report that a range request has reached it. Both are declared before the servers whose
    // handler uses them.
    std::atomic<bool> stall{false}, stalled{false};
    zelk::test::RawHttpServer fallback(
        [&](const zelk::test::RawRequest& req, zelk::test::RawConnection& conn) {
            conn.Send(honest.Answer(req));
        });
    zelk::test::RawHttpServer flaky([&](const zelk::test::RawRequest& req, zelk::test::RawConnection& conn) {
        if (req.Header("range").empty()) {
            conn.Send(honest.Answer(req));
        } else if (stall) {  // the head, then nothing
            stalled = true;
            // Promises 100000 bytes and sends none, then holds the connection. Closing at once
            // would give the client a body cut short instead of one it is still waiting for.
            conn.Send("HTTP/1.1 206 Partial Content\r\nContent-Length: 100000\r\n\r\n");
            conn.Sleep(5000);
        } else {
            conn.Send(zelk::test::RawHttpServer::Answer("busy", "", 500, "Internal Server Error"));
        }
    });
    auto device = NewPackage(flaky.Url(), dir.Path() / "device", fallback.Url());
    auto other = NewPackage(flaky.Url(), dir.Path() / "other", fallback.Url());
    ASSERT_TRUE(Update(*device).ok);
    ASSERT_TRUE(Update(*other).ok);
    c.files["Tex/t4.png"] = RandomText(c.rng, 192 << 10, false);
    Publish(c, www, "v2", 2);
    const auto v2 = PackageManifest::Parse(zelk::test::ReadFile(www / "DefaultPackage_v2.json"));
    const int64_t whole = ChangedBundleBytes(*device, v2);

    // Counted beforehand so that the check after the update sees only the range requests the
    // update itself caused.
    const int rangesAtFallback = [&] {
        int n = 0;
        for (const auto& r : fallback.Seen())
            n += r.Header("range").empty() ? 0 : 1;
        return n;
    }();
    const Step step = Update(*device);
    ASSERT_TRUE(step.ok) << step.error;
    EXPECT_EQ(device->GetPackageVersion(), "v2");
    EXPECT_LT(step.transferred, whole / 2);  // still a delta, from the fallback host
    int rangesNow = 0;
    for (const auto& r : fallback.Seen())
        rangesNow += r.Header("range").empty() ? 0 : 1;
    EXPECT_GE(rangesNow - rangesAtFallback, 1);

    // A cancel while a range answer is under way ends the download as cancelled; the
    // previous version stays active.
    stall = true;
    // The steps of Update are called one by one here because the test needs the downloader itself
    // in order to cancel it. They still succeed with `stall` set, since the server holds back only
    // range requests.
    ASSERT_TRUE(Await(main, other->UpdatePackageVersionAsync(true, 10)).Succeeded());
    ASSERT_TRUE(Await(main, other->UpdatePackageManifestAsync("v2", 10)).Succeeded());
    auto downloader = other->CreateResourceDownloader(2147483647, 1, 10);
    // Await keeps the test's thread busy, so the cancel comes from another one. It polls for up to
    // 500 times 10 ms, about 5 seconds, and then cancels in either case, so the test cannot hang
    // on a request that never came.
    std::thread canceller([&] {
        for (int i = 0; i < 500 && !stalled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        downloader->Cancel();
    });
    const bool ok = Await(main, downloader->BeginDownload());
    // Must come before anything that can leave the test: destroying a thread that was not joined
    // ends the program. That is why no ASSERT stands between its start and this line.
    canceller.join();
    // Tells a cancel during the range answer from one sent because the wait ran out.
    EXPECT_TRUE(stalled.load());
    EXPECT_FALSE(ok);
    EXPECT_EQ(downloader->ErrorKind(), FailureKind::Cancelled);
    EXPECT_EQ(downloader->Error(), "cancelled");
    EXPECT_EQ(other->GetPackageVersion(), "v1");
}

// Leaves the remains of an interrupted assembly in the cache by hand, then checks that the update
// uses them.
TEST_F(DeltaUpdateTest, AnAssemblyLeftByAnEarlierRunIsResumedFromItsVerifiedChunks) {
    const fs::path www = dir.Path() / "www";
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    Content c;
    Publish(c, www, "v1", 1);
    auto device = NewPackage(nginx.Url(), dir.Path() / "device");
    ASSERT_TRUE(Update(*device).ok);
    c.files["Tex/t4.png"] = RandomText(c.rng, 192 << 10, false);
    Publish(c, www, "v2", 2);
    const auto v2 = PackageManifest::Parse(zelk::test::ReadFile(www / "DefaultPackage_v2.json"));
    // Points into `v2.Bundles`, so `v2` must stay alive and unchanged while `tex` is in use.
    const BundleInfo* tex = nullptr;
    for (const auto& b : v2.Bundles)
        tex = b.FileName.starts_with("Tex_") ? &b : tex;
    ASSERT_NE(tex, nullptr);
    // An earlier run assembled the whole file but stopped before moving it in; a few of its
    // bytes were then damaged. Only the damaged chunk is fetched again.
    std::string partial = zelk::test::ReadFile(www / tex->FileName);
    partial[1000] ^= 1;
    // The name, the target's hash plus ".part.delta", is what ties the leftover to this bundle.
    zelk::test::WriteFile(device->CacheFolder() / "files" / (tex->Sha256 + ".part.delta"), partial);
    const Step step = Update(*device);
    ASSERT_TRUE(step.ok) << step.error;
    EXPECT_EQ(device->GetPackageVersion(), "v2");
    EXPECT_GT(step.transferred, 0);
    // The limit is below the 192 KiB of the new random texture, so an ordinary delta that ignored
    // the leftover file would exceed it.
    EXPECT_LE(step.transferred, 128 << 10);  // one chunk at most
    EXPECT_EQ(step.requests, 1);
    EXPECT_TRUE(zelk::test::ReadFile(device->CacheFolder() / "files" / tex->Sha256) ==
                zelk::test::ReadFile(www / tex->FileName));
    EXPECT_FALSE(fs::exists(device->CacheFolder() / "files" / (tex->Sha256 + ".part.delta")));
}

// The chunks of cached bundles are copied unread, trusted from the kept index verified with
// the file; the assembled file's hash shows when a cached file changed since. Then each
// copied chunk is checked and only the damaged one is fetched: the file is not fetched whole.
TEST_F(DeltaUpdateTest, ACachedBundleDamagedSinceItWasVerifiedCostsOnlyItsDamagedChunk) {
    const fs::path www = dir.Path() / "www";
    zelk::test::NginxServer nginx(www);
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    Content c;
    Publish(c, www, "v1", 1);
    // Takes the same update with an intact cache; its transferred bytes are the yardstick for the
    // damaged device.
    auto clean = NewPackage(nginx.Url(), dir.Path() / "clean");
    auto damaged = NewPackage(nginx.Url(), dir.Path() / "damaged");
    ASSERT_TRUE(Update(*clean).ok);
    ASSERT_TRUE(Update(*damaged).ok);
    const BundleInfo* oldTex = nullptr;
    // The pointer leads into the active manifest, which the update replaces, so it is used only
    // before that, to build the path.
    for (const auto& b : damaged->ActiveManifest()->Bundles)
        oldTex = b.FileName.starts_with("Tex_") ? &b : oldTex;
    ASSERT_NE(oldTex, nullptr);
    const fs::path cached = damaged->CacheFolder() / "files" / oldTex->Sha256;
    std::string bytes = zelk::test::ReadFile(cached);
    bytes[1000] ^= 1;  // in the first texture, which the next version keeps
    // Written under the same name and with the same length after the v1 download was verified, so
    // only reading the content again can reveal the change.
    zelk::test::WriteFile(cached, bytes);

    c.files["Tex/t4.png"] = RandomText(c.rng, 192 << 10, false);
    Publish(c, www, "v2", 2);
    const Step expected = Update(*clean);
    const Step step = Update(*damaged);
    ASSERT_TRUE(expected.ok && step.ok) << expected.error << step.error;
    EXPECT_EQ(damaged->GetPackageVersion(), "v2");
    ExpectSameBundles(*damaged, *clean);
    // Strictly more, since the damaged chunk has to be fetched on top. If the intact device moved
    // 200,000 bytes, this one may move at most 331,072.
    EXPECT_GT(step.transferred, expected.transferred);
    EXPECT_LE(step.transferred, expected.transferred + (128 << 10));  // one chunk more at most
}

}  // namespace

namespace {

// A file made only of chunks the device holds (here an old file with its halves swapped at
// a chunk boundary) plans no bytes at all, sends no request and still ends verified in place.
TEST(DeltaDownload, AFileMadeOfLocalChunksNeedsNoRequest) {
    zelk::core::test::ScratchDir dir;
    std::mt19937 rng(3);
    std::string old = zelk::test::ContentBytes(rng, 1 << 20, zelk::test::ContentKind::Random);
    // It ends where a chunk ended by its content, not by the end of the data.
    const auto whole =
        delta::ChunkIndex::Of(std::span(reinterpret_cast<const uint8_t*>(old.data()), old.size()));
    // The last chunk ends merely because the data does, so the one before it is taken. If that one
    // ends at 900,000 of 1,048,576 bytes, the file is cut to 900,000.
    const auto& last = whole.Chunks[whole.Chunks.size() - 2];
    old.resize(static_cast<std::size_t>(last.Offset + last.Length));
    const fs::path source = dir.Path() / "old";
    zelk::test::WriteFile(source, old);
    const auto oldIndex = delta::ChunkIndex::OfFile(source);
    // The start of the middle chunk. With chunks A B C D the cut is at C and the new file is C D A
    // B. D now stands in front of A, and its border is found again only because D ends by its
    // content.
    const auto cut = static_cast<std::size_t>(oldIndex.Chunks[oldIndex.Chunks.size() / 2].Offset);
    const std::string swapped = old.substr(cut) + old.substr(0, cut);
    const fs::path expected = dir.Path() / "expected";
    zelk::test::WriteFile(expected, swapped);
    auto target = delta::ChunkIndex::OfFile(expected);

    auto planned = std::make_shared<delta::DeltaSource>();
    planned->Target = target;
    planned->Sources = {{source, oldIndex}};
    // The item is built by hand here, without a package, so the plan's missing bytes have to be
    // filled in as well.
    planned->PlannedBytes = delta::PlanDelta(target, planned->Sources).MissingBytes;
    EXPECT_EQ(planned->PlannedBytes, 0);  // the cut at a chunk boundary keeps every chunk
    DownloadItem item;
    item.FileName = "swapped";
    item.RemotePath = "swapped";
    item.Size = static_cast<int64_t>(swapped.size());
    // The hash is that of the finished file, so the assembled result is checked against it even
    // though nothing is downloaded.
    item.Sha256 = *Sha256::OfFile(expected);
    item.FinalPath = dir.Path() / "files" / item.Sha256;
    item.TempPath = dir.Path() / "files" / (item.Sha256 + ".part");
    item.Delta = planned;

    async::ManualDispatcher main;
    async::ScopedDispatcher install{main};
    // No server at all: the port is closed, so any request would fail the file.
    auto downloader = std::make_shared<Downloader>(
        std::vector<DownloadItem>{item}, std::vector<std::string>{"http://127.0.0.1:1"}, DownloaderOptions{});
    // The file counts as one download with 0 bytes: it still has to be assembled and verified, so
    // an empty plan must not drop it from the list.
    EXPECT_EQ(downloader->TotalDownloadCount(), 1);
    EXPECT_EQ(downloader->TotalDownloadBytes(), 0);
    EXPECT_TRUE(Await(main, downloader->BeginDownload())) << downloader->Error();
    EXPECT_EQ(downloader->RequestCount(), 0);
    EXPECT_TRUE(zelk::test::ReadFile(item.FinalPath) == swapped);
}

}  // namespace
