// The downloader against servers that misbehave in the ways a network or a mirror can:
// ignoring Range, cutting a body, lying about sizes, trickling, flipping a byte, being down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Downloader.h"
#include "platform/assetpkg/detail/HttpFetch.h"
#include "platform/curl/ResponseHead.h"
#include "support/CutAnswers.h"
#include "support/LocalHttpServer.h"
#include "support/ScratchDir.h"
#include "support/TestCertificate.h"
#include "support/assetpkg/PackageFixture.h"
#include "support/assetpkg/RawHttpServer.h"
#include "testkit/NginxServer.h"

// The files this process wrote to the disk (fdatasync, fsync), by device and inode, and
// the file systems it synced whole (syncfs: every file of the device): a page that is no
// longer dirty is not yet a file whose size and blocks a journal commit has made safe, so
// the durability test also asks that each file was synced. These definitions take the
// place of the C library's for the whole test binary and forward to the kernel.
namespace {
std::mutex syncedMutex;
std::set<std::pair<dev_t, ino_t>> synced;
std::set<dev_t> syncedWhole;

int Synced(int fd, long call) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::lock_guard lock(syncedMutex);
        synced.emplace(st.st_dev, st.st_ino);
    }
    return static_cast<int>(::syscall(call, fd));
}

bool WasSynced(const std::filesystem::path& file) {
    struct stat st {};
    std::lock_guard lock(syncedMutex);
    return ::stat(file.c_str(), &st) == 0 &&
           (synced.count({st.st_dev, st.st_ino}) > 0 || syncedWhole.count(st.st_dev) > 0);
}
}  // namespace

extern "C" int syncfs(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::lock_guard lock(syncedMutex);
        syncedWhole.insert(st.st_dev);
    }
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}

extern "C" int fdatasync(int fd) {
    return Synced(fd, SYS_fdatasync);
}
extern "C" int fsync(int fd) {
    return Synced(fd, SYS_fsync);
}

namespace {

namespace fs = std::filesystem;
using assetpkg::Downloader;
using assetpkg::DownloaderOptions;
using assetpkg::DownloadItem;
using zelk::test::RawConnection;
using zelk::test::RawHttpServer;
using zelk::test::RawRequest;

// Builds repeatable test content. Byte i is the seed plus (i * 7 + i / 251) % 23: with seed 'a',
// byte 0 is 'a', byte 1 is 'h' and byte 4 is 'f'. The i / 251 term shifts the 23-byte pattern
// every 251 bytes, so a piece joined at the wrong offset is likely to show up in the content and
// its hash.
std::string Payload(std::size_t size, char seed = 'a') {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + (i * 7 + i / 251) % 23);
    return s;
}

std::string Hash(const std::string& bytes) {
    assetpkg::Sha256 h;
    h.Update(bytes);
    return h.FinalHex();
}

struct Outcome {
    bool ok = false;
    std::string error;
    assetpkg::FailureKind kind = assetpkg::FailureKind::None;
    // File name first, then the reason. A file that fails on several attempts is expected here
    // once.
    std::vector<std::pair<std::string, std::string>> fileErrors;
    std::vector<std::array<int64_t, 4>> progress;  // total count, count, total bytes, bytes
};

class DownloaderTest : public ::testing::Test {
protected:
    DownloadItem Item(const std::string& name, const std::string& bytes) {
        DownloadItem item;
        item.FileName = name;
        item.RemotePath = name;
        item.Size = static_cast<int64_t>(bytes.size());
        item.Sha256 = Hash(bytes);
        item.FinalPath = dir.Path() / "files" / item.Sha256;
        // The partial file is also named by the hash. Tests that fake an earlier run put the
        // matching ETag beside it, under this name plus ".etag".
        item.TempPath = dir.Path() / "temp" / (item.Sha256 + ".part");
        return item;
    }

    Outcome Download(std::vector<DownloadItem> items, std::vector<std::string> hosts,
                     DownloaderOptions options = Fast()) {
        auto d = std::make_shared<Downloader>(std::move(items), std::move(hosts), options);
        Outcome run;
        d->OnDownloadProgress = [&run](int tc, int c, int64_t tb, int64_t b) {
            run.progress.push_back({tc, c, tb, b});
        };
        d->OnDownloadError = [&run](const std::string& f, const std::string& e) {
            run.fileErrors.emplace_back(f, e);
        };
        run.ok = zelk::test::Await(main, d->BeginDownload());
        run.error = d->Error();
        run.kind = d->ErrorKind();
        EXPECT_EQ(run.ok, run.kind == assetpkg::FailureKind::None) << run.error;
        EXPECT_EQ(run.ok, run.error.empty()) << run.error;
        return run;
    }

    // Two retries, so up to three attempts per file, with a 10 ms pause that keeps the failing
    // cases quick. Tests that need to see the outcome of a single attempt set FailedTryAgain to 0.
    static DownloaderOptions Fast() {
        DownloaderOptions o;
        o.FailedTryAgain = 2;
        o.RetryDelayMs = 10;
        o.TimeoutSeconds = 10;
        return o;
    }

    zelk::core::test::ScratchDir dir;
    async::ManualDispatcher main;
    // Declared after the dispatcher it installs: members are built in order and destroyed in
    // reverse, so the dispatcher exists for as long as it is installed.
    async::ScopedDispatcher install{main};
};

// An empty result means that the request asked for the whole file.
std::string Range(const RawRequest& r) {
    return r.Header("range");
}

TEST_F(DownloaderTest, ResumesABodyCutMidTransferWithARangeTiedToItsEtag) {
    const std::string body = Payload(200000);
    RawHttpServer server([&](const RawRequest& req, RawConnection& c) {
        // Announces 200000 bytes but sends 80000 and closes, so the client can tell that the body
        // is incomplete and has a part worth keeping.
        if (Range(req).empty()) {  // the first answer stops half way
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nETag: \"e1\"\r\nConnection: close\r\n\r\n" +
                   body.substr(0, 80000));
            return;
        }
        // If-Range makes a server send the range only while the file still has this ETag. Without
        // it, the tail of a newer version could be joined to the head of the old one.
        EXPECT_EQ(req.Header("if-range"), "\"e1\"");
        EXPECT_EQ(Range(req), "bytes=80000-");
        c.Send(
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 80000-199999/200000\r\nContent-Length: "
            "120000\r\n"
            "ETag: \"e1\"\r\nConnection: close\r\n\r\n" +
            body.substr(80000));
    });
    const auto item = Item("a.bundle", body);
    const Outcome run = Download({item}, {server.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    // One request for the cut body and one for the remaining 120000 bytes.
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);
    EXPECT_FALSE(fs::exists(item.TempPath));
    // A failure that a retry repaired is not reported as an error of the file.
    EXPECT_TRUE(run.fileErrors.empty());
}

// Small files are not written under the partial name, so nothing is left to resume from. The
// second request must ask for the whole body again, unlike the 200000-byte case above.
TEST_F(DownloaderTest, ASmallFileCutShortStartsOver) {
    const std::string body = Payload(50000);
    std::atomic<int> calls{0};
    RawHttpServer server([&](const RawRequest&, RawConnection& c) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: 50000\r\nETag: \"s\"\r\nConnection: close\r\n\r\n";
        // The first answer carries 20000 bytes and later ones the full body. Both announce 50000,
        // which is what makes the short one recognisable.
        c.Send(head + (calls++ == 0 ? body.substr(0, 20000) : body));
    });
    const auto item = Item("s.bundle", body);
    const Outcome run = Download({item}, {server.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_EQ(server.Requests(), 2);
    EXPECT_TRUE(Range(server.Seen()[1]).empty());
    EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);
}

TEST_F(DownloaderTest, AServerThatIgnoresRangeRestartsTheFile) {
    const std::string body = Payload(300000);
    RawHttpServer server([&](const RawRequest&, RawConnection& c) {
        c.Send(RawHttpServer::Answer(body, "ETag: \"e2\"\r\n"));
    });
    const auto item = Item("b.bundle", body);
    // A partial left by an earlier run, whose bytes are wrong: only a restart gives the right file.
    zelk::test::WriteFile(item.TempPath, std::string(40000, 'X'));
    // With its ETag stored beside it, the leftover counts as resumable, so the downloader asks for
    // a range instead of starting fresh.
    zelk::test::WriteFile(item.TempPath.string() + ".etag", "\"e2\"");
    const Outcome run = Download({item}, {server.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    // The 200 answer already holds the whole file, so it is used as it stands and no second
    // request is needed. Appending it to the 40000 wrong bytes would give a bad hash.
    ASSERT_EQ(server.Requests(), 1);
    EXPECT_EQ(Range(server.Seen()[0]), "bytes=40000-");
    EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);
}

// A large file is written on its lane and hashed on a hash lane at once: its hash still
// covers exactly the bytes of the file, in order, when the transfer is resumed, when the
// server restarts it from byte 0 after a partial with wrong bytes, and when a byte is wrong.
TEST_F(DownloaderTest, ALargeFileHashedBesideItsWritesIsCheckedAsAWhole) {
    constexpr std::size_t kSize = (9 << 20) + 12345;  // above the size that hashes apart
    const std::string body = Payload(kSize, 'L');
    std::string flipped = body;
    flipped[kSize - 4000] ^= 0x01;
    enum class Server { CutThenRange, IgnoresRange, Flipped };
    struct Case {
        const char* name;
        Server server;
        bool stalePartial;  // wrong bytes left by an earlier run, with the server's ETag
        bool ok;
        int requests;
    };
    for (const Case& c : {Case{"resumed after a cut", Server::CutThenRange, false, true, 2},
                          Case{"restarted over a wrong partial", Server::IgnoresRange, true, true, 1},
                          Case{"a flipped byte", Server::Flipped, false, false, 3}}) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const RawRequest& req, RawConnection& conn) {
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) +
                                     "\r\nETag: \"big\"\r\nConnection: close\r\n\r\n";
            if (c.server == Server::Flipped) {
                conn.Send(head + flipped);
            } else if (c.server == Server::IgnoresRange || Range(req).empty()) {
                // The first answer of the cut case stops after 5 MiB and a bit.
                conn.Send(head + (c.server == Server::CutThenRange ? body.substr(0, (5 << 20) + 777) : body));
            } else {
                const std::size_t from = (5 << 20) + 777;
                EXPECT_EQ(Range(req), "bytes=" + std::to_string(from) + "-");
                conn.Send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                          "-" + std::to_string(kSize - 1) + "/" + std::to_string(kSize) +
                          "\r\nContent-Length: " + std::to_string(kSize - from) +
                          "\r\nETag: \"big\"\r\nConnection: close\r\n\r\n" + body.substr(from));
            }
        });
        const auto item = Item("large.bundle", body);
        fs::remove(item.FinalPath);
        fs::remove(item.TempPath);
        fs::remove(item.TempPath.string() + ".etag");
        if (c.stalePartial) {
            zelk::test::WriteFile(item.TempPath, std::string(3 << 20, 'X'));
            zelk::test::WriteFile(item.TempPath.string() + ".etag", "\"big\"");
        }
        const Outcome run = Download({item}, {server.Url()});
        EXPECT_EQ(run.ok, c.ok) << run.error;
        EXPECT_EQ(server.Requests(), c.requests);
        if (c.ok) {
            EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);
        } else {
            EXPECT_EQ(run.kind, assetpkg::FailureKind::HashMismatch) << run.error;
            EXPECT_FALSE(fs::exists(item.FinalPath));
        }
    }
}

TEST_F(DownloaderTest, A416AnswerClearsThePartialAndStartsOver) {
    const std::string body = Payload(200000);
    RawHttpServer server([&](const RawRequest& req, RawConnection& c) {
        if (!Range(req).empty())
            c.Send(RawHttpServer::Answer("", "", 416, "Range Not Satisfiable"));
        else
            c.Send(RawHttpServer::Answer(body, "ETag: \"e3\"\r\n"));
    });
    const auto item = Item("c.bundle", body);
    // The leftover holds the right first 100 bytes, but the server rejects the range request. If
    // the leftover were kept, each retry would ask for the same range and get 416 again.
    zelk::test::WriteFile(item.TempPath, body.substr(0, 100));
    zelk::test::WriteFile(item.TempPath.string() + ".etag", "\"old\"");
    const Outcome run = Download({item}, {server.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(server.Requests(), 2);
    // The second request carries no range, which shows that the partial was dropped before the
    // retry.
    EXPECT_TRUE(Range(server.Seen()[1]).empty());
    EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);
}

TEST_F(DownloaderTest, AFlippedByteIsDeletedRetriedThenReportedAsTheFilesError) {
    const std::string body = Payload(30000);
    std::string flipped = body;
    flipped[12345] ^= 0x01;
    RawHttpServer server([&](const RawRequest&, RawConnection& c) {
        c.Send(RawHttpServer::Answer(flipped, "ETag: \"e4\"\r\n"));
    });
    const auto item = Item("d.bundle", body);
    const Outcome run = Download({item}, {server.Url()});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(server.Requests(), 3);  // 1 + FailedTryAgain
    ASSERT_EQ(run.fileErrors.size(), 1u);
    EXPECT_EQ(run.fileErrors[0].first, "d.bundle");
    EXPECT_EQ(run.kind, assetpkg::FailureKind::HashMismatch) << run.error;
    EXPECT_FALSE(fs::exists(item.FinalPath));
    EXPECT_FALSE(fs::exists(item.TempPath));
    for (const auto& p : run.progress)
        EXPECT_EQ(p[1], 0);  // never counted as done
}

// Optional files (the chunk indexes of a first install) ride on the same run: kept when
// they verify, left out of the totals and the progress, and one that fails is given up
// after one try per host without failing the download.
TEST_F(DownloaderTest, AnOptionalFileThatFailsIsGivenUpWithoutFailingTheDownload) {
    const std::string bundle = Payload(5000, 'b'), index = Payload(68, 'i'), lost = Payload(70, 'l');
    std::mutex mutex;
    std::map<std::string, int> asked;
    RawHttpServer server([&](const RawRequest& req, RawConnection& c) {
        {
            std::lock_guard lock(mutex);
            ++asked[req.path];
        }
        if (req.path == "/lost.chunks")
            c.Send(RawHttpServer::Answer("gone", "", 404, "Not Found"));
        else if (req.path == "/wrong.chunks")
            c.Send(RawHttpServer::Answer(index + "x"));  // longer than declared
        else
            c.Send(RawHttpServer::Answer(req.path == "/b.bundle" ? bundle : index));
    });
    auto optional = [&](const std::string& name, const std::string& bytes) {
        DownloadItem item = Item(name, bytes);
        item.Optional = true;
        return item;
    };
    const std::vector<DownloadItem> items{Item("b.bundle", bundle), optional("i.chunks", index),
                                          optional("lost.chunks", lost), optional("wrong.chunks", lost)};
    const Outcome run = Download(items, {server.Url(), server.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_TRUE(run.fileErrors.empty());
    EXPECT_EQ(zelk::test::ReadFile(items[0].FinalPath), bundle);
    EXPECT_EQ(zelk::test::ReadFile(items[1].FinalPath), index);
    EXPECT_FALSE(fs::exists(items[2].FinalPath));
    EXPECT_FALSE(fs::exists(items[3].FinalPath));
    EXPECT_EQ(asked["/lost.chunks"], 2);  // once per host, not 1 + FailedTryAgain
    EXPECT_EQ(asked["/wrong.chunks"], 2);
    ASSERT_FALSE(run.progress.empty());
    for (const auto& p : run.progress) {
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(p[2], static_cast<int64_t>(bundle.size()));
        EXPECT_LE(p[3], p[2]);
    }
    EXPECT_EQ(run.progress.back()[1], 1);
}

TEST_F(DownloaderTest, FailuresOfTheServerAreRetriedOnTheFallbackHost) {
    const std::string body = Payload(4000);
    RawHttpServer good([&](const RawRequest&, RawConnection& c) { c.Send(RawHttpServer::Answer(body)); });
    RawHttpServer notFound([&](const RawRequest&, RawConnection& c) {
        c.Send(RawHttpServer::Answer("no", "", 404, "Not Found"));
    });
    const std::string down = "http://127.0.0.1:" + std::to_string(zelk::test::FreeLoopbackPort());
    const struct {
        const char* why;
        std::vector<std::string> hosts;
        bool ok;
        assetpkg::FailureKind kind;
    } rows[] = {
        {"main host down, fallback serves", {down, good.Url()}, true, assetpkg::FailureKind::None},
        {"main host 404, fallback serves", {notFound.Url(), good.Url()}, true, assetpkg::FailureKind::None},
        {"404 everywhere", {notFound.Url(), notFound.Url()}, false, assetpkg::FailureKind::HttpStatus},
        {"server down everywhere", {down, down}, false, assetpkg::FailureKind::Network},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        fs::remove_all(dir.Path() / "files");
        const auto item = Item("e.bundle", body);
        const Outcome run = Download({item}, row.hosts);
        EXPECT_EQ(run.ok, row.ok) << run.error;
        EXPECT_EQ(run.kind, row.kind) << run.error;
        if (!row.ok) {
            ASSERT_EQ(run.fileErrors.size(), 1u);
            EXPECT_EQ(run.fileErrors[0].first, "e.bundle");
        } else {
            EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);
        }
    }
}

TEST_F(DownloaderTest, RedirectsAreFollowedByTheTransferPolicy) {
    const std::string body = Payload(300000);
    RawHttpServer target([&](const RawRequest&, RawConnection& c) { c.Send(RawHttpServer::Answer(body)); });
    RawHttpServer mirror([&](const RawRequest& req, RawConnection& c) {
        c.Send(RawHttpServer::Answer("moved", "Location: " + target.Url(req.path) + "\r\n", 302, "Found"));
    });
    RawHttpServer toFtp([&](const RawRequest&, RawConnection& c) {
        c.Send(RawHttpServer::Answer("", "Location: ftp://127.0.0.1/x\r\n", 302, "Found"));
    });
    const auto item = Item("r.bundle", body);
    const Outcome run = Download({item}, {mirror.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(target.Requests(), 1);
    EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);

    fs::remove_all(dir.Path() / "files");
    auto options = Fast();
    options.FailedTryAgain = 0;
    const Outcome refused = Download({Item("r.bundle", body)}, {toFtp.Url()}, options);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.kind, assetpkg::FailureKind::Network) << refused.error;
    EXPECT_EQ(target.Requests(), 1);
}

TEST_F(DownloaderTest, TransfersStopAtTheDeclaredSize) {
    const std::string body = Payload(1000);
    RawHttpServer longer([&](const RawRequest&, RawConnection& c) {
        c.Send(RawHttpServer::Answer(body + Payload(5000, 'k')));
    });
    std::atomic<int64_t> sent{0};
    RawHttpServer endless([&](const RawRequest&, RawConnection& c) {  // chunked, no length, never ends
        if (!c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"))
            return;
        const std::string chunk = Payload(16384);
        char head[16];
        std::snprintf(head, sizeof head, "%zx\r\n", chunk.size());
        while (sent < (int64_t(1) << 30) && c.Send(head + chunk + "\r\n"))
            sent += 16384;
    });
    for (RawHttpServer* server : {&longer, &endless}) {
        const auto item = Item("f.bundle", body);
        auto options = Fast();
        options.FailedTryAgain = 0;
        const Outcome run = Download({item}, {server->Url()}, options);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.kind, assetpkg::FailureKind::TooLong) << run.error;
        EXPECT_FALSE(fs::exists(item.FinalPath));
    }
    EXPECT_LT(sent.load(), 64 << 20);  // stopped early, not at the server's end
}

TEST_F(DownloaderTest, ASlowTransferFailsAndTheRetryGoesToTheFallbackHost) {
    const std::string body = Payload(20000);
    RawHttpServer trickle([&](const RawRequest&, RawConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\nConnection: close\r\n\r\n");
        for (std::size_t at = 0; at < body.size(); at += 10) {
            if (!c.Send(body.substr(at, 10)))
                return;
            c.Sleep(50);
        }
    });
    RawHttpServer good([&](const RawRequest&, RawConnection& c) { c.Send(RawHttpServer::Answer(body)); });
    auto options = Fast();
    options.MinBytesPerSecond = 10000;
    options.MinRateWindowMs = 300;
    options.FailedTryAgain = 1;
    const auto item = Item("g.bundle", body);
    const Outcome run = Download({item}, {trickle.Url(), good.Url()}, options);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(trickle.Requests(), 1);
    EXPECT_EQ(good.Requests(), 1);

    options.FailedTryAgain = 0;
    fs::remove_all(dir.Path() / "files");
    const Outcome slow = Download({Item("g.bundle", body)}, {trickle.Url()}, options);
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.kind, assetpkg::FailureKind::TooSlow) << slow.error;
}

// The process's file size limit stands in for a full disk: writes past it fail (EFBIG).
TEST_F(DownloaderTest, AFullDiskFailsTheDownloadWithItsReason) {
    const std::string body = Payload(200000);  // large enough to be written under its partial name
    RawHttpServer server([&](const RawRequest&, RawConnection& c) { c.Send(RawHttpServer::Answer(body)); });
    const auto item = Item("h.bundle", body);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = 64 * 1024;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const Outcome run = Download({item}, {server.Url()});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.kind, assetpkg::FailureKind::DiskFull) << run.error;
    ASSERT_EQ(run.fileErrors.size(), 1u);
    EXPECT_EQ(server.Requests(), 1);  // not retried: the disk will not get emptier
    EXPECT_FALSE(fs::exists(item.FinalPath));
}

// Links planted under the names the downloader writes (the partial, its ETag record, the
// final names) are never followed: nothing outside the cache is read or written, the links
// are removed or replaced, and the download succeeds with the right files.
TEST_F(DownloaderTest, LinksPlantedUnderTheCacheNamesAreNeverFollowed) {
    const std::string small = Payload(50000, 's'), large = Payload(300000, 'l');
    RawHttpServer server([&](const RawRequest& req, RawConnection& c) {
        c.Send(RawHttpServer::Answer(req.path == "/small.bundle" ? small : large, "ETag: \"n\"\r\n"));
    });
    const auto smallItem = Item("small.bundle", small), largeItem = Item("large.bundle", large);
    const fs::path outside = dir.Path() / "outside";
    const std::string precious = large.substr(0, 1000);  // looks like a partial worth resuming
    std::vector<fs::path> targets;
    const auto plant = [&](const fs::path& at, const std::string& name, const std::string& bytes) {
        targets.push_back(outside / name);
        zelk::test::WriteFile(targets.back(), bytes);
        fs::create_directories(at.parent_path());
        fs::create_symlink(targets.back(), at);
    };
    plant(largeItem.TempPath, "partial", precious);
    plant(largeItem.TempPath.string() + ".etag", "etag", "\"n\"");
    plant(smallItem.FinalPath, "small", "precious");
    plant(largeItem.FinalPath, "large", "precious");
    const Outcome run = Download({smallItem, largeItem}, {server.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(zelk::test::ReadFile(outside / "partial"), precious);
    EXPECT_EQ(zelk::test::ReadFile(outside / "etag"), "\"n\"");
    EXPECT_EQ(zelk::test::ReadFile(outside / "small"), "precious");
    EXPECT_EQ(zelk::test::ReadFile(outside / "large"), "precious");
    for (const auto& item : {smallItem, largeItem}) {
        EXPECT_FALSE(fs::is_symlink(item.FinalPath)) << item.FileName;
        EXPECT_EQ(assetpkg::Sha256::OfFile(item.FinalPath), item.Sha256) << item.FileName;
    }
    EXPECT_TRUE(Range(server.Seen()[0]).empty() &&
                Range(server.Seen()[1]).empty());  // nothing resumed from outside
}

// A wrong file under the final name (truncated to nothing, or cut short) is what made the
// cache ask for the file again: the verified download replaces it, both ways into the
// cache (the small file linked in, the large one renamed).
TEST_F(DownloaderTest, AWrongFileUnderTheFinalNameIsReplaced) {
    const std::string small = Payload(50000, 'p'), large = Payload(300000, 'q');
    RawHttpServer server([&](const RawRequest& req, RawConnection& c) {
        c.Send(RawHttpServer::Answer(req.path == "/small.bundle" ? small : large, "ETag: \"w\"\r\n"));
    });
    for (const char* wrong : {"", "cut short"}) {
        SCOPED_TRACE(std::strlen(wrong));
        fs::remove_all(dir.Path() / "files");
        const auto smallItem = Item("small.bundle", small), largeItem = Item("large.bundle", large);
        zelk::test::WriteFile(smallItem.FinalPath, wrong);
        zelk::test::WriteFile(largeItem.FinalPath, wrong);
        const Outcome run = Download({smallItem, largeItem}, {server.Url()});
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(assetpkg::Sha256::OfFile(smallItem.FinalPath), smallItem.Sha256);
        EXPECT_EQ(assetpkg::Sha256::OfFile(largeItem.FinalPath), largeItem.Sha256);
        for (const auto& entry : fs::directory_iterator(dir.Path() / "files"))  // no leftover names
            EXPECT_TRUE(entry.path() == smallItem.FinalPath || entry.path() == largeItem.FinalPath)
                << entry.path();
    }
}

// Pages of `file` in memory whose bytes have not reached the disk yet (dirty or being
// written back), by the kernel's page-cache statistics; -1 where the kernel has none.
int64_t PagesNotOnDisk(const fs::path& file) {
    // Passed to the kernel as raw memory, so the order and width of the fields must stay as they
    // are. The zero defaults select the whole file.
    struct Range {
        uint64_t offset = 0, length = 0;  // length 0: to the end
    } range;
    // Filled in by the kernel in this field order; two swapped fields would give wrong counts
    // without any error.
    struct Stat {
        uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    constexpr long kCachestat = 451;  // the same number on every architecture
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened yields -1 without a system call, and -1 also covers a kernel
    // that does not know the call.
    const long rc = fd < 0 ? -1 : ::syscall(kCachestat, fd, &range, &stat, 0);
    if (fd >= 0)
        ::close(fd);
    // Pages being written back are no longer dirty but have not reached the disk yet, so both
    // counts are added.
    return rc == 0 ? static_cast<int64_t>(stat.dirty + stat.writeback) : -1;
}

// A file under its final name has its bytes on the disk, and a successful download its
// names too: a power cut after a version was activated on it cannot leave a file of the
// right name and size whose bytes never got written. Both ways into the cache: the
// unnamed file linked in (small) and the partial file renamed (large); enough small files
// that some are flushed while the others arrive and the rest at the end.
TEST_F(DownloaderTest, VerifiedFilesAreOnTheDiskWhenTheDownloadSucceeds) {
    struct statfs where {};
    ASSERT_EQ(::statfs(dir.Path().c_str(), &where), 0);
    if (where.f_type == 0x01021994)  // tmpfs: nothing is ever on a disk
        GTEST_SKIP() << "the scratch folder is on tmpfs";
    std::map<std::string, std::string> bodies;
    for (int i = 0; i < 150; ++i)
        bodies["/s" + std::to_string(i) + ".bundle"] =
            Payload(20000 + 37 * i, static_cast<char>('a' + i % 20));
    bodies["/large.bundle"] = Payload(3 << 20, 'm');
    RawHttpServer server([&](const RawRequest& req, RawConnection& c) {
        c.Send(RawHttpServer::Answer(bodies.at(req.path), "ETag: \"d\"\r\n"));
    });
    std::vector<DownloadItem> items;
    for (const auto& [path, bytes] : bodies)
        items.push_back(Item(path.substr(1), bytes));
    const Outcome run = Download(items, {server.Url()});
    ASSERT_TRUE(run.ok) << run.error;
    for (const auto& item : items) {
        ASSERT_EQ(assetpkg::Sha256::OfFile(item.FinalPath), item.Sha256);
        const int64_t pending = PagesNotOnDisk(item.FinalPath);
        if (pending < 0)
            GTEST_SKIP() << "no page-cache statistics in this kernel";
        EXPECT_EQ(pending, 0) << item.FileName << " is not on the disk yet";
        EXPECT_TRUE(WasSynced(item.FinalPath)) << item.FileName << " was never synced";
    }
    EXPECT_TRUE(WasSynced(items.front().FinalPath.parent_path()))
        << "the folder of the names was never synced";
}

// The kinds that no other test here reaches: a cancel, a hook that refuses the outcome, a
// server that goes quiet, and a whole answer shorter than the declared size.
TEST_F(DownloaderTest, EveryWayToFailHasItsKind) {
    const std::string body = Payload(20000);
    RawHttpServer good([&](const RawRequest&, RawConnection& c) { c.Send(RawHttpServer::Answer(body)); });
    RawHttpServer quiet([&](const RawRequest&, RawConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\nConnection: close\r\n\r\n" + body.substr(0, 100));
        c.Sleep(5000);
    });
    RawHttpServer shorter(
        [&](const RawRequest&, RawConnection& c) { c.Send(RawHttpServer::Answer(body.substr(0, 15000))); });
    using assetpkg::FailureKind;
    const struct {
        const char* why;
        RawHttpServer* server;
        bool cancel;
        std::string hook;  // what OnCompleted answers
        FailureKind kind;
    } rows[] = {
        {"cancelled before it ran", &good, true, "", FailureKind::Cancelled},
        {"the hook refuses", &good, false, "cannot activate v2", FailureKind::Activation},
        {"no byte for the time-out", &quiet, false, "", FailureKind::Stalled},
        {"a whole answer too short", &shorter, false, "", FailureKind::HashMismatch},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        fs::remove_all(dir.Path() / "files");
        auto options = Fast();
        options.FailedTryAgain = 0;
        options.TimeoutSeconds = 1;
        auto d = std::make_shared<Downloader>(std::vector<DownloadItem>{Item("k.bundle", body)},
                                              std::vector<std::string>{row.server->Url()}, options);
        bool hookSaw = true;
        d->OnCompleted = [&](bool ok) {
            hookSaw = ok;
            return row.hook;
        };
        auto task = d->BeginDownload();
        if (row.cancel)
            d->Cancel();
        EXPECT_FALSE(zelk::test::Await(main, std::move(task)));
        EXPECT_EQ(d->ErrorKind(), row.kind) << d->Error();
        EXPECT_FALSE(d->Error().empty());
        if (!row.hook.empty()) {
            EXPECT_TRUE(hookSaw);  // the transfers succeeded; the hook turned it into a failure
            EXPECT_EQ(d->Error(), row.hook);
        }
    }
}

// libcurl ends a connection cut inside the response headers with CURLE_OK; the downloader
// takes it for no answer by the one completion rule of the HTTP paths, also for a file of
// zero bytes, which an empty answer would otherwise complete.
TEST_F(DownloaderTest, AnAnswerCutInsideItsHeadersIsAFailedTransfer) {
    zelk::test::CutAnswerServer server;
    for (const auto& cut : zelk::test::kCutAnswers) {
        SCOPED_TRACE(cut.why);
        server.Answer(cut.bytes);
        fs::remove_all(dir.Path() / "files");
        auto options = Fast();
        options.FailedTryAgain = 0;
        auto d = std::make_shared<Downloader>(std::vector<DownloadItem>{Item("empty.bundle", "")},
                                              std::vector<std::string>{server.Url("")}, options);
        EXPECT_FALSE(zelk::test::Await(main, d->BeginDownload()));
        EXPECT_EQ(d->ErrorKind(), assetpkg::FailureKind::Network) << d->Error();
        EXPECT_NE(d->Error().find(curlsupport::kCutHeadError), std::string::npos) << d->Error();
        EXPECT_FALSE(fs::exists(dir.Path() / "files" / Hash("")));
    }
    server.Answer(zelk::test::kWholeEmptyAnswer);
    auto whole = std::make_shared<Downloader>(std::vector<DownloadItem>{Item("empty.bundle", "")},
                                              std::vector<std::string>{server.Url("")}, Fast());
    EXPECT_TRUE(zelk::test::Await(main, whole->BeginDownload())) << whole->Error();
}

TEST_F(DownloaderTest, FreeSpaceIsCheckedBeforeAnyTransfer) {
    RawHttpServer server([&](const RawRequest&, RawConnection& c) { c.Send(RawHttpServer::Answer("x")); });
    auto item = Item("i.bundle", "x");
    item.Size = int64_t(1) << 60;
    const Outcome run = Download({item}, {server.Url()});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.kind, assetpkg::FailureKind::DiskFull) << run.error;
    EXPECT_EQ(server.Requests(), 0);
}

TEST_F(DownloaderTest, ManyFilesFromNginxWithMonotonicProgressWithinTheTotals) {
    std::map<std::string, std::string> files;
    std::vector<DownloadItem> items;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "m" + std::to_string(i) + ".bundle";
        // Sizes grow with the cube of i: 1000 bytes for i = 0, 1037 for i = 1 and 2195803 for i =
        // 39. One download thus mixes small files with large ones, and they finish at very
        // different times.
        files[name] = Payload(1000 + 37 * i * i * i, static_cast<char>('a' + i % 20));
    }
    zelk::test::WriteContent(dir.Path() / "www", files);
    zelk::test::NginxServer nginx(dir.Path() / "www");
    if (!nginx.Running())
        GTEST_SKIP() << nginx.Why();
    int64_t total = 0;
    for (const auto& [name, bytes] : files) {
        items.push_back(Item(name, bytes));
        total += static_cast<int64_t>(bytes.size());
    }
    auto options = Fast();
    // Several transfers run at once, so progress from different files interleaves. The reports
    // must still add up to totals that do not go backwards.
    options.MaxConnectionsPerHost = 6;
    const Outcome run = Download(items, {nginx.Url()}, options);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_FALSE(run.progress.empty());
    int64_t lastBytes = 0, lastCount = 0;
    for (const auto& p : run.progress) {
        // The totals are known from the start and stay the same in each report; the finished count
        // and the bytes are what grow.
        EXPECT_EQ(p[0], 40);
        EXPECT_EQ(p[2], total);
        EXPECT_GE(p[3], lastBytes);
        EXPECT_GE(p[1], lastCount);
        EXPECT_LE(p[3], total);
        lastBytes = p[3];
        lastCount = p[1];
    }
    // The last report must reach both totals exactly, or a progress bar fed from it would stop
    // short of the end.
    EXPECT_EQ(run.progress.back()[1], 40);
    EXPECT_EQ(run.progress.back()[3], total);
    for (const auto& item : items)
        EXPECT_EQ(assetpkg::Sha256::OfFile(item.FinalPath), item.Sha256);
}

}  // namespace

// Content servers may redirect (a moved folder, a mirror), by the rule both HTTP stacks
// follow: the file and the small fetches arrive from the new address, but an https content
// server never hands a transfer on to plain http.
TEST_F(DownloaderTest, RedirectsAreFollowedButNeverFromHttpsToPlainHttp) {
    const std::string body = Payload(150000);
    RawHttpServer plain([&](const RawRequest& req, RawConnection& c) {
        if (req.path.starts_with("/moved/"))
            c.Send(RawHttpServer::Answer("moved", "Location: /real/" + req.path.substr(7) + "\r\n", 302,
                                         "Found"));
        else
            c.Send(RawHttpServer::Answer(body));
    });
    zelk::core::test::TestCertificate certificate;
    zelk::core::test::LocalHttpServer tls(certificate);
    tls.Server().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", plain.Url("/real" + req.path));
    });
    tls.Start();
    const std::string secure = tls.Url("", "localhost");

    const auto item = Item("a.bundle", body);
    const Outcome moved = Download({item}, {plain.Url("/moved")});
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_EQ(zelk::test::ReadFile(item.FinalPath), body);
    ASSERT_EQ(plain.Requests(), 2);
    EXPECT_EQ(plain.Seen()[1].path, "/real/a.bundle");
    const auto fetched =
        zelk::test::Await(main, assetpkg::detail::FetchAsync(plain.Url("/moved/v.txt"), 1 << 20, 5000, ""));
    EXPECT_TRUE(fetched.Ok) << fetched.Error;
    EXPECT_EQ(fetched.Body, body);

    const int before = plain.Requests();
    DownloaderOptions options = Fast();
    options.CaFile = certificate.CertPath();
    const auto other = Item("b.bundle", body + "x");
    const Outcome refused = Download({other}, {secure}, options);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.kind, assetpkg::FailureKind::Network) << refused.error;
    ASSERT_FALSE(refused.fileErrors.empty());
    EXPECT_NE(refused.fileErrors[0].second.find("https to plain http"), std::string::npos)
        << refused.fileErrors[0].second;
    const auto fetch = zelk::test::Await(
        main, assetpkg::detail::FetchAsync(secure + "/v.txt", 1 << 20, 5000, certificate.CertPath()));
    EXPECT_FALSE(fetch.Ok);
    EXPECT_NE(fetch.Error.find("https to plain http"), std::string::npos) << fetch.Error;
    EXPECT_EQ(plain.Requests(), before);  // nothing went out on plain http
    EXPECT_FALSE(fs::exists(other.FinalPath));
}

// The small requests of an update (version, manifest, signature) run one after another,
// each on a handle and a thread of its own: they reach the server on one kept-alive
// connection instead of a new connection (a round trip, a TLS handshake) each.
TEST_F(DownloaderTest, SuccessiveSmallRequestsShareOneConnection) {
    std::mutex mutex;
    std::set<int> clientPorts;
    zelk::core::test::LocalHttpServer http;
    http.Server().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            clientPorts.insert(req.remote_port);
        }
        res.set_content("body of " + req.path, "text/plain");
    });
    http.Start();
    for (const char* path : {"/v.txt", "/m.json", "/m.json.sig"}) {
        const auto fetched =
            zelk::test::Await(main, assetpkg::detail::FetchAsync(http.Url(path), 1 << 20, 5000, ""));
        ASSERT_TRUE(fetched.Ok) << fetched.Error;
        EXPECT_EQ(fetched.Body, std::string("body of ") + path);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(clientPorts.size(), 1U);
}
