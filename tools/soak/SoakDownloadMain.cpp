// zelk-soak-download: the package download soak. A generated content folder packed into
// versions, served by nginx on 127.0.0.1 behind a cutting proxy, updated again and again
// into a package cache that is sometimes on a small size-limited folder; every run is
// checked, and the figures are printed at the end. Exits non-zero when anything was lost,
// corrupted, reported as a success it was not, or left the previous version unusable.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CuttingProxy.h"
#include "LoopbackFaults.h"
#include "PackageContent.h"
#include "SoakOptions.h"
#include "async/Dispatcher.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Packer.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "testkit/Await.h"
#include "testkit/NginxServer.h"

namespace zelk::soak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using u64 = unsigned long long;

// The defaults quoted here are repeated by the initializers of Options, and the accepted ranges
// stand in ParseOptions, so a change to one has to be carried to the others.
constexpr const char* Usage = R"(Usage: zelk-soak-download [options]

Runs the package download soak on 127.0.0.1. A content folder of FILES files of random
sizes (most small, some up to MAX-MIB MiB; two files a bundle) is packed and served by
nginx behind a relay that cuts connections at random byte offsets of the answers (an
orderly close, a reset, or a stall until the client's time-out). Runs follow one another
until the time is up; each is a fresh start of the package (initialize, version,
manifest, download) into one of two caches: one on the build folder's disk, one on a
small size-limited folder (a tmpfs mounted in a private mount namespace; its free room
is set per run below, at or just above what the run needs, and sometimes filled by
another writer in the middle of the download). Between runs the content may change and
be published as a new version, and a cache may be wiped. After every failed run the
faults stop for one recovery run.

Checked after every run: a run either succeeds with the new version active and every
bundle of it on disk with its SHA-256, or fails with a kind that the run's faults explain
(disk-full on the limited folder; network, stalled or too-slow after the retries, when the
relay cut something); every file the cache holds under a verified name has
that SHA-256 (no partial file is ever taken for a complete one); a sample of assets of
the active version loads with the right bytes; a failed run leaves the previous active
version active and loadable; no run asks for a bundle already verified in the cache. A
recovery run must succeed, ask for each missing bundle once and resume each resumable
partial file from where it ended.

Exit status 1 when a check failed, 2 for bad options.

Options:
  --minutes N        how long the runs go on, may be fractional (default 10)
  --seed N           seed of the content, the runs and the cuts (default 1)
  --files N          content files (default 300)
  --max-mib N        the largest file in MiB (default 3)
  --work DIR         the working folder, emptied first (default build/release/soak-download)
  --disk-full MODE   tmpfs (needs root and mounts), fsize (RLIMIT_FSIZE during the run:
                     writes past a random size fail), off, or auto: tmpfs when it can be
                     mounted, else fsize (default auto)
  --help             this text
)";

struct Options {
    double minutes = 10;
    uint64_t seed = 1;
    int files = 300;
    double maxMiB = 3;
    fs::path work = "build/release/soak-download";
    std::string diskFull = "auto";
};

// WalkOptions walks the arguments and the lambda judges one name with its value. A value can
// already be stored in `o` when its check fails, so `o` is fit for use only after a result of 0;
// `main` turns a negative result into exit status 0 and passes a positive one on.
int ParseOptions(int argc, char** argv, Options& o) {
    return WalkOptions(
        argc, argv, "zelk-soak-download", Usage, [&](std::string_view name, std::string_view value) {
            if (name == "--minutes")
                return GoodIf(ParseNumber(value, o.minutes) && o.minutes > 0 && o.minutes <= 24 * 60);
            if (name == "--seed")
                return GoodIf(ParseNumber(value, o.seed));
            if (name == "--files")
                return GoodIf(ParseNumber(value, o.files) && o.files >= 2 && o.files <= 20000);
            if (name == "--max-mib")
                return GoodIf(ParseNumber(value, o.maxMiB) && o.maxMiB > 0 && o.maxMiB <= 256);
            if (name == "--work")
                return GoodIf(!(o.work = fs::path(value)).empty());
            if (name == "--disk-full")
                return GoodIf((o.diskFull = value) == "auto" || value == "tmpfs" || value == "fsize" ||
                              value == "off");
            return OptionValue::Unknown;
        });
}

// Tells whether a partial file has an entity tag stored with it, without looking at the tag
// itself. A getxattr that fails, for example on a file system without user attributes, returns -1,
// and the sibling ".etag" file then decides.
bool HasEtag(const fs::path& partial) {
    char value[512];
    return ::getxattr(partial.c_str(), "user.zelk.etag", value, sizeof value) > 0 ||
           fs::exists(partial.string() + ".etag");
}

/// The size-limited folder: a tmpfs in this process's own mount namespace (gone with the
/// process), resized before each run.
class LimitedFolder {
public:
    bool Mount(const fs::path& at, std::string* why) {
        // The order matters: unshare gives this thread its own copy of the mount table, and the
        // recursive MS_PRIVATE then stops mounts from propagating back to the original namespace.
        // Without the second step a shared root would show the tmpfs to the whole system. Threads
        // and processes started later inherit the new namespace, so this has to come before them.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            *why = std::string("no private mount namespace: ") + std::strerror(errno);
            return false;
        }
        fs::create_directories(at);
        if (::mount("zelk-soak", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0755") != 0) {
            *why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        // Set last, because a non-empty `_at` is what Mounted reports and what makes the
        // destructor unmount; after a failed attempt both stay off.
        _at = at;
        return true;
    }
    bool Mounted() const { return !_at.empty(); }
    const fs::path& Path() const { return _at; }
    int64_t Used() const {
        struct statvfs v {};
        ::statvfs(_at.c_str(), &v);
        // Counts blocks in use, whoever owns them: 4096 blocks of 4096 bytes with 4000 free give
        // 96 * 4096 = 393216 bytes.
        return static_cast<int64_t>(v.f_blocks - v.f_bfree) * static_cast<int64_t>(v.f_frsize);
    }
    /// Sets the size so that about `room` bytes are free.
    bool SetRoom(int64_t room) {
        // Rounds up to a page beyond the sum: 8192 bytes used and a room of 10000 give 18192 /
        // 4096 + 1 = 5 pages, or 20480 bytes, which leaves 12288 free. The extra page also keeps
        // the size from being 0, which tmpfs takes as no limit. A negative room counts as none.
        const int64_t size = ((Used() + std::max<int64_t>(room, 0)) / 4096 + 1) * 4096;
        const std::string data = "size=" + std::to_string(size);
        // A remount replaces the mount flags, so the two given at the first mount are repeated
        // here to keep them.
        return ::mount(nullptr, _at.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, data.c_str()) == 0;
    }
    ~LimitedFolder() {
        // MNT_DETACH takes the folder out of the tree at once, even if something still holds a
        // file in it open; a plain unmount would fail as busy.
        if (Mounted())
            ::umount2(_at.c_str(), MNT_DETACH);
    }

private:
    fs::path _at;
};

/// Fills the free room of a folder from another thread, like another application writing
/// to the same disk; the ballast is removed by `Clear`.
class Ballast {
public:
    void Start(fs::path file) {
        // The thread stays joinable after its work is done, until Clear joins it. Progress
        // callbacks can therefore call Start again and again and still get one ballast per run.
        if (_thread.joinable())
            return;
        _file = std::move(file);
        _stop = false;
        _thread = std::thread([this] {
            std::FILE* f = std::fopen(_file.c_str(), "wb");
            if (f == nullptr)
                return;
            static const std::vector<char> block(std::size_t{256} * 1024, 'b');
            // The flush after each block makes a full disk show at the write that hit it;
            // otherwise the bytes could sit in the stdio buffer and the failure would come later.
            while (!_stop && std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
                   std::fflush(f) == 0) {
            }
            // A block of 256 KiB that no longer fits can leave many pages free, so the writes go
            // on with 4096 bytes and halve down to single bytes until those fail too.
            for (std::size_t n = 4096; n > 0 && !_stop; n /= 2) {  // the last pages
                while (std::fwrite(block.data(), 1, n, f) == n && std::fflush(f) == 0) {
                }
            }
            std::fclose(f);
            _filled = true;
        });
    }
    bool Clear() {
        // Stop, join and remove have to run in this order, so that the writer has closed its file
        // before the file goes and its room is really given back. The exchange reads the flag and
        // resets it for another Start. Without a Start before it, the call does no harm: there is
        // no thread to join and no file to remove.
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        std::error_code ec;
        fs::remove(_file, ec);
        return _filled.exchange(false);
    }
    ~Ballast() { Clear(); }

private:
    fs::path _file;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _filled{false};
};

// A cycle's steps end long before this; a step still waiting then ends the soak.
constexpr std::chrono::hours kStepLimit{1};

enum class Reason { None, DiskFull, Cut, Unclear };

/// A failure text with its hashes, names and numbers blanked, so that alike failures count
/// as one reason.
std::string Generalized(const std::string& error) {
    std::string out;
    // Example: "error 28 after 1500 bytes" becomes "error # after # bytes". The length is tested
    // before a piece is added, so the result can pass 110 characters by a few when the last piece
    // is "<hash>".
    for (std::size_t i = 0; i < error.size() && out.size() < 110;) {
        std::size_t j = i;
        while (j < error.size() && std::isxdigit(static_cast<unsigned char>(error[j])))
            ++j;
        // Ordinary words can consist of hex letters ("added"), so a run must reach 16 characters
        // before it is taken for a hash. Shorter runs are handled by their first character, as a
        // number or as plain text.
        if (j - i >= 16) {
            out += "<hash>";
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(error[i]))) {
            out += '#';
            while (i < error.size() && std::isdigit(static_cast<unsigned char>(error[i])))
                ++i;
        } else {
            out += error[i++];
        }
    }
    return out;
}

/// Sorts a failed run by its kind: what the faults of the run can explain (no room on the
/// limited folder; the relay's cuts, resets and stalls) and everything else.
Reason Classify(assetpkg::FailureKind kind) {
    switch (kind) {
        case assetpkg::FailureKind::DiskFull:
            return Reason::DiskFull;
        case assetpkg::FailureKind::Network:
        case assetpkg::FailureKind::Stalled:
        case assetpkg::FailureKind::TooSlow:
            return Reason::Cut;
        // Activation lands here as well; OneRun catches that kind beforehand when the run was on
        // the limited folder, where missing room explains it.
        default:
            return Reason::Unclear;
    }
}

struct Figures {
    // `versions` starts at 1 for the Publish that Run makes before its loop; the loop counts the
    // later ones.
    u64 runs = 0, succeeded = 0, recoveryRuns = 0, versions = 1, wipes = 0, limitedRuns = 0;
    u64 failedDisk = 0, failedDiskPrecheck = 0, failedCut = 0, ballastFills = 0;
    u64 filesVerified = 0, bytesVerified = 0;
    u64 rangeRequests = 0, bundleRequests = 0;
    // Faults of the system under test: each must stay 0.
    u64 unclearFailures = 0, badSuccess = 0, corruptCache = 0, previousUnusable = 0, loadMismatch = 0;
    u64 verifiedRequested = 0, recoveryFailed = 0, recoveryNotResumed = 0, recoveryRepeated = 0,
        failedWithoutFault = 0;
    std::map<std::string, u64> reasons;  // distinct failure texts (shortened)
};

class Soak {
public:
    // Content and CuttingProxy receive the seed unchanged. The XOR gives this generator a
    // different sequence, so that the plans of the runs do not echo the numbers that shape the
    // files.
    Soak(const Options& o) : _o(o), _random(o.seed ^ 0x5eed) {}

    int Run() {
        std::error_code ec;
        // Made absolute before the current directory changes below; a relative path would name
        // another folder afterwards.
        const fs::path work = fs::absolute(_o.work);
        for (const char* sub : {"content", "www", "cache", "cache-fsize", "limited"}) {
            ::umount2((work / sub).c_str(), MNT_DETACH);  // a leftover of a killed run in this namespace
            fs::remove_all(work / sub, ec);
        }
        fs::create_directories(work / "www");
        fs::current_path(work);  // nginx keeps its configuration and logs here

        std::string mode = _o.diskFull;
        std::string why;
        if (mode == "auto" || mode == "tmpfs") {
            // With "auto" a failed mount falls back to the file size limit and `why` goes into the
            // line printed below; with an explicit "tmpfs" it ends the soak, because the caller
            // asked for that fault and no other. After this block `mode` is "tmpfs", "fsize" or
            // "off".
            if (_limited.Mount(work / "limited", &why))
                mode = "tmpfs";
            else if (mode == "tmpfs") {
                std::fprintf(stderr, "zelk-soak-download: %s\n", why.c_str());
                return 1;
            } else
                mode = "fsize";
        }
        _mode = mode;
        std::printf("disk-full faults: %s%s%s\n", mode.c_str(),
                    why.empty() ? "" : " (tmpfs not possible: ", why.empty() ? "" : (why + ")").c_str());
        if (mode == "fsize")
            ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead

        Content content(work / "content", _o.files, 2, static_cast<int64_t>(_o.maxMiB * 1024 * 1024),
                        _o.seed);
        // One key pair serves the whole soak: Publish signs with the private half and Open hands
        // the public half to the package. It has to exist before the first Publish.
        _key = assetpkg::Ed25519::Generate();
        Publish(content, work / "www");
        test::NginxServer nginx(work / "www");
        if (!nginx.Running()) {
            std::fprintf(stderr, "zelk-soak-download: %s\n", nginx.Why().c_str());
            return 1;
        }
        CuttingProxy proxy(nginx.Port(), 2, _o.seed);
        // Both hosts are ports of the same relay in front of the same nginx, so a client that
        // changes to its fallback host meets the same content and the same kind of cuts.
        _hosts = {"http://127.0.0.1:" + std::to_string(proxy.Ports()[0]),
                  "http://127.0.0.1:" + std::to_string(proxy.Ports()[1])};
        const fs::path diskCache = work / "cache";
        // Without a tmpfs the "limited" cache is a plain folder on the same disk, and its limit
        // comes from RLIMIT_FSIZE in OneRun. With the faults off the path is set but no plan
        // chooses it.
        const fs::path limitedCache = _limited.Mounted() ? _limited.Path() / "cache" : work / "cache-fsize";
        _caches = {diskCache, limitedCache};

        const auto start = Clock::now();
        const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(_o.minutes * 60));
        auto nextSample = start;
        bool recovery = false;
        fs::path lastCache = diskCache;
        std::printf("%-6s %-8s %-8s %-10s %-7s %s\n", "run", "version", "cache", "faults", "files",
                    "outcome");
        // The time is looked at between runs, so a run that has begun is finished and checked even
        // when it goes past the end.
        while (Clock::now() < end) {
            if (Clock::now() >= nextSample) {
                // At most one sample is taken per pass. After a run longer than a minute
                // `nextSample` lags behind, and the passes that follow add one sample each until
                // it has caught up.
                _rss.push_back(ResidentBytes());
                nextSample += 60s;
            }
            RunPlan plan;
            plan.recovery = recovery;
            std::uniform_real_distribution<double> unit(0, 1);
            // A recovery run gets no new version, no wipe and no cuts. The target and the partial
            // files are then those the failed run left, which is what its checks compare against.
            if (!recovery) {
                if (unit(_random) < 0.3) {
                    content.Change(0.1);
                    Publish(content, work / "www");
                    ++_f.versions;
                }
                plan.limited = mode != "off" && unit(_random) < 0.35;
                const double cuts = unit(_random);
                // The mean distance between cuts in bytes: a quarter of the draws leave the relay
                // quiet, 35 in 100 cut rarely and 40 in 100 cut often. A draw of 0.4 gives 24e6,
                // one of 0.7 gives 3e6.
                plan.meanCut = cuts < 0.25 ? 0 : cuts < 0.6 ? 24e6 : 3e6;
                plan.wipe = unit(_random) < 0.05;
            }
            plan.cache = recovery ? lastCache : plan.limited ? limitedCache : diskCache;
            // Worked out again from the path, because a recovery plan skips the draw above and
            // would otherwise count as unlimited while it runs in the limited cache.
            plan.limited = plan.cache == limitedCache;
            lastCache = plan.cache;
            const bool ok = OneRun(plan, proxy);
            // A recovery run that fails is followed by another one, so the faults stay off until a
            // run succeeds.
            recovery = !ok;
        }
        _rss.push_back(ResidentBytes());
        // The relay is stopped before its upstream and before its figures are read, so the report
        // sees final counts.
        proxy.Stop();
        nginx.Stop();
        return Report(proxy.Figures(), Clock::now() - start);
    }

private:
    struct RunPlan {
        fs::path cache;
        bool limited = false;
        bool recovery = false;
        bool wipe = false;
        // Passed to SetCuts, where 0 turns the cuts off.
        double meanCut = 0;
    };

    void Publish(Content& content, const fs::path& www) {
        // The "v" and the running number are relied on below, where substr(1) and stoi turn a
        // version back into a number; comparing the names as text would put "v10" before "v2".
        const std::string version = "v" + std::to_string(++_published);
        assetpkg::PackOptions o;
        o.ContentRoot = content.Root();
        o.OutputRoot = www;
        o.Version = version;
        o.PrivateKey = _key.privateKey;
        const auto result = assetpkg::PackPackage(o);
        _models[version] = content.Hashes();
        _manifests[version] = result.Manifest;
        _current = version;
        // What the checks keep of older versions: those a cache may still have active.
        std::set<std::string> activeSomewhere;
        // On the first call `_caches` is still empty and nothing counts as active. A cache that
        // was wiped or never filled has no such file and adds nothing.
        for (const auto& cache : _caches) {
            std::string active;
            if (std::ifstream file(cache / "DefaultPackage" / "active"); file && std::getline(file, active))
                activeSomewhere.insert(active);
        }
        // With `_published` at 5, v3 and later stay (3 + 2 is not below 5), while v2 goes unless a
        // cache still has it active. OneRun may need the bundle names of such an old version after
        // a failure.
        std::erase_if(_manifests, [&](const auto& entry) {
            return std::stoi(entry.first.substr(1)) + 2 < _published &&
                   activeSomewhere.count(entry.first) == 0;
        });
        // Kept in step with the manifests, because CheckLoads looks the active version up with
        // `at`, which throws when the entry is gone.
        std::erase_if(_models, [&](const auto& entry) { return _manifests.count(entry.first) == 0; });
        // Rebuilt from the manifests that are left, so a request for a bundle of a retained older
        // version can still be matched to its hash.
        _bundleHashes.clear();
        for (const auto& [v, m] : _manifests) {
            for (const auto& b : m.Bundles)
                _bundleHashes[b.FileName] = b.Sha256;
        }
        // Bundles of versions two back are no longer served (a publisher's clean-up).
        std::set<std::string> keep;
        // Narrower than the rule for manifests: with `_published` at 5 the bundles of v3, v4 and
        // v5 stay. An older version that a cache has active keeps its manifest for the checks, but
        // its bundles leave the server unless a newer version shares them.
        for (const auto& [v, m] : _manifests) {
            if (std::stoi(v.substr(1)) + 2 >= _published)
                for (const auto& b : m.Bundles)
                    keep.insert(b.FileName);
        }
        std::error_code ec;
        for (fs::directory_iterator it(www, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.ends_with(".bundle") && keep.count(name) == 0)
                fs::remove(it->path(), ec);
        }
    }

    std::shared_ptr<assetpkg::ResourcePackage> Open(const fs::path& cache) {
        auto package = std::make_shared<assetpkg::ResourcePackage>("DefaultPackage");
        assetpkg::InitializeParameters p;
        p.PlayMode = assetpkg::EPlayMode::HostPlayMode;
        p.DefaultHostServer = _hosts[0];
        p.FallbackHostServer = _hosts[1];
        p.CacheRoot = cache;
        p.PublicKeys = {_key.publicKey};
        // A short pause between attempts, so that frequent cuts cost the soak little waiting time.
        p.Transfer.RetryDelayMs = 20;
        // A failed start is counted as a fault, yet the package is still returned and the caller
        // carries on, so one bad start does not end the soak.
        const auto r = zelk::test::Await(_main, package->InitializeAsync(p), kStepLimit);
        if (!r.Succeeded())
            Fault(_f.previousUnusable, "initialize failed: " + r.Error);
        return package;
    }

    void Fault(u64& counter, const std::string& what) {
        // The counter, a member of `_f`, goes up for each fault, while the text is printed for the
        // first 40 faults of the whole soak. The verdict therefore does not depend on what was
        // printed.
        ++counter;
        if (_faultsShown++ < 40)
            std::printf("  FAULT: %s\n", what.c_str());
    }

    /// Loads a sample of the active version's assets and compares their bytes.
    void CheckLoads(assetpkg::ResourcePackage& package, int count) {
        const auto manifest = package.ActiveManifest();
        // A cache with no active version, as after a wipe and a failed first download, has nothing
        // to load and passes.
        if (!manifest || manifest->Assets.empty())
            return;
        const auto& model = _models.at(manifest->PackageVersion);
        for (int i = 0; i < count; ++i) {
            // Drawn with replacement, so a small package may have the same asset loaded more than
            // once.
            const auto& asset = manifest->Assets[std::uniform_int_distribution<std::size_t>(
                0, manifest->Assets.size() - 1)(_random)];
            auto handle = zelk::test::Await(_main, package.LoadAssetAsync(asset.AssetPath), kStepLimit);
            // A handle that is not valid yields its error in angle brackets, which cannot equal a
            // 64-digit hash, so a failed load is reported through the same comparison as wrong
            // bytes. The hash is taken before Release, while the handle still holds the bytes.
            const std::string got =
                handle->IsValid()
                    ? HashOf(std::string_view(reinterpret_cast<const char*>(handle->Bytes().data()),
                                              handle->Bytes().size()))
                    : "<" + handle->LastError() + ">";
            handle->Release();
            if (got != model.at(asset.AssetPath))
                Fault(_f.loadMismatch, manifest->PackageVersion + " " + asset.AssetPath + ": " + got);
        }
        package.UnloadUnusedAssets();
    }

    // Carries out one update and judges it: records the cache as it stands, sets up the faults,
    // downloads, lifts the disk faults, then compares the cache, the relayed requests and a second
    // start of the package with that record. Returns whether the download succeeded, from which
    // Run decides if the next run is a recovery.
    bool OneRun(const RunPlan& plan, CuttingProxy& proxy) {
        ++_f.runs;
        std::error_code ec;
        if (plan.wipe) {
            fs::remove_all(plan.cache / "DefaultPackage", ec);
            ++_f.wipes;
        }
        const fs::path files = plan.cache / "DefaultPackage" / "files";
        // Taken after a possible wipe and before anything is opened, since the later checks are
        // differences against this state. No memo is passed, so the files are hashed anew and
        // damage that leaves size and time alone is seen too.
        const CacheState before = ScanCache(files);
        // Stays empty when the cache has no active version.
        std::string previous;
        if (std::ifstream activeFile(plan.cache / "DefaultPackage" / "active"); activeFile)
            std::getline(activeFile, previous);
        const auto& target = _manifests.at(_current);
        int64_t missingBytes = 0;
        std::set<std::string> missing;
        for (const auto& b : target.Bundles) {
            // The insert counts a hash once even if two bundles share it. A bundle of 500000 bytes
            // with a partial file of 200000 adds 300000 to the room the run needs.
            if (before.verified.count(b.Sha256) == 0 && missing.insert(b.Sha256).second) {
                const auto partial = before.partials.find(b.Sha256);
                missingBytes += b.Size - (partial == before.partials.end() ? 0 : partial->second);
            }
        }

        // Faults of this run.
        std::uniform_real_distribution<double> unit(0, 1);
        proxy.SetCuts(plan.recovery ? 0 : plan.meanCut, 0.05);
        Ballast ballast;
        int64_t fillAt = -1;  // download progress in bytes at which the ballast starts
        bool precheckRoom = false;
        rlimit savedLimit{};
        if (plan.limited)
            ++_f.limitedRuns;
        if (plan.limited && _limited.Mounted()) {
            // Three cases for the room: below 0.3 less than the run needs, below 0.8 just 2 MiB
            // more than it needs with a ballast started on the way, and otherwise 64 MiB more. A
            // recovery run gets the ample room whatever the draw.
            const double room = unit(_random);
            int64_t free = missingBytes + (64 << 20);  // ample
            if (!plan.recovery && room < 0.3) {
                free = static_cast<int64_t>(unit(_random) * static_cast<double>(missingBytes));  // too small
                precheckRoom = true;
            } else if (!plan.recovery && room < 0.8) {
                free = missingBytes + (2 << 20);  // enough, until another writer fills it
                // At most nine tenths of the missing bytes, so the other writer starts while there
                // is still something to download.
                fillAt = static_cast<int64_t>(unit(_random) * 0.9 * static_cast<double>(missingBytes));
            }
            _limited.SetRoom(free);
        } else if (plan.limited && _mode == "fsize" && !plan.recovery) {
            ::getrlimit(RLIMIT_FSIZE, &savedLimit);
            rlimit limit = savedLimit;
            // Lowers the soft limit alone, to between 64 KiB and 4 MiB. The hard limit stays as it
            // was, so the process may raise the soft one again after the run. The limit holds for
            // every thread of the process.
            limit.rlim_cur = std::uniform_int_distribution<rlim_t>(64 << 10, 4 << 20)(_random);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }

        // The relay's figures run over the whole soak, so the cuts of this run are found by
        // subtraction. The TakeRequests call that follows throws away what was noted after the
        // previous run, such as requests made during its checks.
        const ProxyFigures cutsBefore = proxy.Figures();
        proxy.TakeRequests();
        std::string error;
        assetpkg::FailureKind kind = assetpkg::FailureKind::None;
        // Stays -1 in the printed line when the run failed before a downloader existed.
        int downloadCount = -1;
        int verifiedCount = 0;
        bool ok = false;
        {
            // Lives in this block so that the run's reference to the package is dropped before the
            // cache is scanned and opened again below.
            auto package = Open(plan.cache);
            const auto version =
                zelk::test::Await(_main, package->UpdatePackageVersionAsyncMs(true, 10000), kStepLimit);
            if (!version.Succeeded()) {
                error = "version: " + version.Error;
                kind = version.Kind;
            } else if (const auto m = zelk::test::Await(
                           _main, package->UpdatePackageManifestAsyncMs(version.PackageVersion, 10000),
                           kStepLimit);
                       !m.Succeeded()) {
                error = "manifest: " + m.Error;
                kind = m.Kind;
            } else {
                auto downloader = package->CreateResourceDownloader(8, 3, 4);
                downloadCount = downloader->TotalDownloadCount();
                // The callback holds references to locals of this function, so the downloader must
                // not outlive them; the inner block sees to that.
                downloader->OnDownloadProgress = [&](int, int count, int64_t, int64_t bytes) {
                    verifiedCount = count;
                    // A `fillAt` of -1 means no ballast. The file goes beside the cache on the
                    // same tmpfs and so uses up the room the download counts on.
                    if (fillAt >= 0 && bytes >= fillAt)
                        ballast.Start(_limited.Path() / "ballast");
                };
                ok = zelk::test::Await(_main, downloader->BeginDownload(), kStepLimit);
                if (!ok) {
                    error = downloader->Error();
                    kind = downloader->ErrorKind();
                }
            }
            // Asks the package that made the update; the second start further down asks the same
            // of what was left on disk. A run has to pass both.
            if (ok && package->GetPackageVersion() != _current)
                Fault(_f.badSuccess, "success but the active version is '" + package->GetPackageVersion() +
                                         "', not " + _current);
        }
        // The disk faults are lifted before the cache is scanned and opened again: ballast
        // removed, file size limit restored, room given back. Left in place, they could fail the
        // checks themselves and be blamed on the run.
        const bool filled = ballast.Clear();
        if (plan.limited && _mode == "fsize" && !plan.recovery)
            ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        if (_limited.Mounted())
            _limited.SetRoom(64 << 20);  // the checks and the next start may write
        const ProxyFigures cutsAfter = proxy.Figures();
        const uint64_t cuts = cutsAfter.CutsInjected() - cutsBefore.CutsInjected();
        // Taken before the second Open, so that its traffic is not counted as the run's.
        const auto requests = proxy.TakeRequests();

        // The cache after the run: nothing under a verified name that is not what it says.
        const CacheState after = ScanCache(files);
        for (const auto& name : after.corrupt)
            Fault(_f.corruptCache, "cache file " + name + " does not hash to its name");
        for (const auto& name : after.verified) {
            // Counts what this run added; bundles verified earlier were counted in the run that
            // brought them.
            if (before.verified.count(name) == 0) {
                ++_f.filesVerified;
                _f.bytesVerified += static_cast<u64>(fs::file_size(files / name, ec));
            }
        }
        // What the run asked for.
        std::map<std::string, int> asked;
        std::map<std::string, int64_t> rangeOf;
        int bundleAsks = 0;
        for (const auto& r : requests) {
            if (!r.path.ends_with(".bundle"))
                continue;
            ++bundleAsks;
            ++_f.bundleRequests;
            if (r.rangeFrom >= 0)
                ++_f.rangeRequests;
            // Request paths start with a slash and the map's keys do not: "/a.bundle" is looked up
            // as "a.bundle". A name that no retained manifest knows stays in the totals but cannot
            // be tied to a hash.
            const auto hash = _bundleHashes.find(r.path.substr(1));
            if (hash == _bundleHashes.end())
                continue;
            ++asked[hash->second];
            // A later request for the same bundle overwrites the offset, so the value is
            // unambiguous only for a bundle asked for once.
            rangeOf[hash->second] = r.rangeFrom;
            if (before.verified.count(hash->second) > 0)
                Fault(_f.verifiedRequested, "asked again for the verified " + r.path);
        }

        // The next start of the application: the version it finds must be usable.
        auto next = Open(plan.cache);
        // Comes from a new ResourcePackage, so it shows what the files on disk lead to and not
        // what the run's own object remembered.
        const std::string active = next->GetPackageVersion();
        if (ok) {
            ++_f.succeeded;
            // Goes through the whole target and not just the missing part, so a bundle that was
            // verified before the run and vanished during it is noticed too.
            for (const auto& b : target.Bundles) {
                if (after.verified.count(b.Sha256) == 0)
                    Fault(_f.badSuccess, "success without the verified bundle " + b.FileName);
            }
            if (active != _current)
                Fault(_f.badSuccess,
                      "after a success the next start finds '" + active + "', not " + _current);
        } else {
            // An activation that failed on the limited folder failed for its room (writing the
            // version's pointer); anywhere else nothing of the run explains it.
            const Reason reason =
                kind == assetpkg::FailureKind::Activation && plan.limited ? Reason::DiskFull : Classify(kind);
            // The kind and the blanked text form the key, so failures that differ in a hash or a
            // number share one line of the report.
            ++_f.reasons[std::string(assetpkg::FailureKindName(kind)) + ": " + Generalized(error)];
            if (reason == Reason::DiskFull) {
                ++_f.failedDisk;
                // No bundle request was relayed although the room was too small, so the package
                // turned the download down without moving a byte.
                if (precheckRoom && bundleAsks == 0)  // refused before any transfer
                    ++_f.failedDiskPrecheck;
                if (!plan.limited)
                    Fault(_f.failedWithoutFault, "disk full on the unlimited cache: " + error);
            } else if (reason == Reason::Cut) {
                ++_f.failedCut;
                // The relay counts its cuts, so a network failure in a run with none of them has
                // no cause the soak knows of and is a fault.
                if (cuts == 0)
                    Fault(_f.failedWithoutFault, "a cut connection reported with no cut: " + error);
            } else {
                Fault(_f.unclearFailures, "failure of the kind " +
                                              std::string(assetpkg::FailureKindName(kind)) +
                                              " that no fault of the run explains: '" + error + "'");
            }
            // If the cache had no active version before, `previous` is empty and the new start
            // must report an empty version as well.
            if (active != previous)
                Fault(_f.previousUnusable, "after a failure the active version is '" + active +
                                               "', not the previous '" + previous + "'");
            if (const auto m = next->ActiveManifest()) {
                // The same active name is not enough: the bundles it lists must still be there and
                // verified, or the failed run has damaged the version it should have left alone.
                for (const auto& b : m->Bundles) {
                    if (after.verified.count(b.Sha256) == 0)
                        Fault(_f.previousUnusable,
                              "the active " + active + " lacks the bundle " + b.FileName);
                }
            }
        }
        if (filled)
            ++_f.ballastFills;
        // Runs after successes and failures alike, so after a failure it is the previous version
        // whose assets are loaded.
        CheckLoads(*next, 12);

        if (plan.recovery) {
            ++_f.recoveryRuns;
            if (!ok)
                Fault(_f.recoveryFailed, "the run after the faults failed: " + error);
            // `missing` was worked out before the download, from the cache as the failed run left
            // it. Each hash in it should have been asked for exactly once, now that nothing cuts
            // the connections.
            for (const auto& hash : missing) {
                const auto partial = before.partials.find(hash);
                const auto times = asked.find(hash);
                if (times == asked.end() || times->second != 1) {
                    Fault(_f.recoveryRepeated, "a missing bundle asked for " +
                                                   std::to_string(times == asked.end() ? 0 : times->second) +
                                                   " times in the recovery run");
                    // With no request or several there is no single offset to judge, so the look
                    // at the resume is skipped.
                    continue;
                }
                // Finds the bundle behind the hash, for its size and name; the first match serves,
                // since bundles with one hash have the same bytes.
                const auto* bundle = [&]() -> const assetpkg::BundleInfo* {
                    for (const auto& b : target.Bundles)
                        if (b.Sha256 == hash)
                            return &b;
                    return nullptr;
                }();
                if (partial != before.partials.end() && bundle && partial->second > 0 &&
                    partial->second < bundle->Size && bundle->Size >= int64_t{128} * 1024 &&
                    HasEtag(files / (hash + ".part")) && rangeOf[hash] != partial->second)
                    Fault(_f.recoveryNotResumed, "partial " + bundle->FileName + " of " +
                                                     std::to_string(partial->second) + " bytes asked from " +
                                                     std::to_string(rangeOf[hash]));
            }
        }
        // Keeps the caches from growing without end, as an application would.
        if (ok && unit(_random) < 0.3)
            next->ClearUnusedCacheFiles();

        char faults[32];
        std::snprintf(faults, sizeof faults, "%s%llu cuts", plan.recovery ? "R " : "",
                      static_cast<u64>(cuts));
        // The cache column names the disk fault of the run: "small" for too little room from the
        // start, "filled" when the ballast ran, "limited" for the rest on that folder. The files
        // column shows the last count reported by the progress callback against the planned
        // number.
        std::printf("%-6llu %-8s %-8s %-10s %3d/%-3d %s\n", _f.runs, _current.c_str(),
                    plan.limited ? (precheckRoom ? "small"
                                    : filled     ? "filled"
                                                 : "limited")
                                 : "disk",
                    faults, verifiedCount, downloadCount, ok ? "ok" : error.substr(0, 100).c_str());
        // Flushed after each run, so a log written to a pipe or a file is complete up to the last
        // run even if the soak is killed.
        std::fflush(stdout);
        return ok;
    }

    int Report(const ProxyFigures& p, Clock::duration took) {
        const double minutes = std::chrono::duration<double>(took).count() / 60;
        // The verdict rests on this sum. A new fault counter in Figures has to be added here too,
        // or its faults are counted but the soak still passes.
        const u64 faults = _f.unclearFailures + _f.badSuccess + _f.corruptCache + _f.previousUnusable +
                           _f.loadMismatch + _f.verifiedRequested + _f.recoveryFailed +
                           _f.recoveryNotResumed + _f.recoveryRepeated + _f.failedWithoutFault;
        std::printf("\n== Download soak: %.2f minutes (seed %llu, %d files, disk-full faults by %s)\n",
                    minutes, static_cast<u64>(_o.seed), _o.files, _mode.c_str());
        std::printf(
            "runs                     %llu (succeeded %llu, recovery runs %llu; on the limited folder "
            "%llu)\n",
            _f.runs, _f.succeeded, _f.recoveryRuns, _f.limitedRuns);
        std::printf("versions published       %llu; caches wiped %llu\n", _f.versions, _f.wipes);
        std::printf("files verified           %llu (%.1f MiB)\n", _f.filesVerified,
                    static_cast<double>(_f.bytesVerified) / (1 << 20));
        std::printf("bytes relayed            %.1f MiB over %llu connections\n",
                    static_cast<double>(p.bytesToClients) / (1 << 20), static_cast<u64>(p.connections));
        std::printf("cuts injected            %llu: closed %llu, reset %llu, stalled %llu\n",
                    static_cast<u64>(p.CutsInjected()), static_cast<u64>(p.cutsClosed),
                    static_cast<u64>(p.cutsReset), static_cast<u64>(p.cutsStalled));
        std::printf("bundle requests          %llu, of them resumes (range requests) %llu\n",
                    _f.bundleRequests, _f.rangeRequests);
        std::printf(
            "failed runs              disk full %llu (of them refused before a transfer %llu; room filled "
            "by another writer %llu times), cut connections after the retries %llu\n",
            _f.failedDisk, _f.failedDiskPrecheck, _f.ballastFills, _f.failedCut);
        for (const auto& [text, n] : _f.reasons)
            std::printf("    x%-4llu %s\n", n, text.c_str());
        std::printf(
            "lost or corrupted        %llu: bad successes %llu, corrupt cache files %llu, previous version "
            "unusable %llu, wrong asset bytes %llu, verified files asked again %llu, unclear failures "
            "%llu, failures without a fault %llu, recovery failed %llu / not resumed %llu / repeated "
            "%llu\n",
            faults, _f.badSuccess, _f.corruptCache, _f.previousUnusable, _f.loadMismatch,
            _f.verifiedRequested, _f.unclearFailures, _f.failedWithoutFault, _f.recoveryFailed,
            _f.recoveryNotResumed, _f.recoveryRepeated);
        std::printf("RSS by minute (MiB)     ");
        // Printed for the reader to spot growth; it has no part in the verdict.
        for (const auto bytes : _rss)
            std::printf(" %.1f", static_cast<double>(bytes) / (1 << 20));
        std::printf("\n");
        // At least one success is required, because a soak whose runs all failed for explained
        // reasons would have no faults and yet prove nothing.
        const bool pass = faults == 0 && _f.succeeded > 0;
        std::printf("result                   %s\n", pass ? "PASS" : "FAIL");
        return pass ? 0 : 1;
    }

    Options _o;
    std::mt19937_64 _random;
    std::string _mode;
    LimitedFolder _limited;
    async::ManualDispatcher _main;
    // Declared after `_main` because it is built from it; members are destroyed in reverse order,
    // so it also goes first, while the dispatcher still exists.
    async::ScopedDispatcher _install{_main};
    assetpkg::Ed25519::KeyPair _key;
    std::vector<std::string> _hosts;
    // Empty until Run has made the first Publish, which therefore finds no cache to ask for its
    // active version.
    std::vector<fs::path> _caches;
    int _published = 0;
    std::string _current;
    std::map<std::string, std::map<std::string, std::string>> _models;  // version -> asset -> hash
    // Must contain `_current` whenever a run starts, since OneRun fetches its target with `at`;
    // Publish adds the entry and does not prune the newest one.
    std::map<std::string, assetpkg::PackageManifest> _manifests;
    std::map<std::string, std::string> _bundleHashes;  // bundle file name -> hash
    std::vector<std::size_t> _rss;
    Figures _f;
    int _faultsShown = 0;
};

}  // namespace
}  // namespace zelk::soak

int main(int argc, char** argv) {
    zelk::soak::Options options;
    // Zero means go on. A negative status ends the program as a success and a positive one becomes
    // the exit status.
    if (const int status = zelk::soak::ParseOptions(argc, argv, options); status != 0)
        return status < 0 ? 0 : status;
    zelk::soak::Soak soak(options);
    return soak.Run();
}
