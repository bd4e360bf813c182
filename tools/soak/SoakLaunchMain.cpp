// zelk-soak-launch: the launcher kill soak. The demo's content, grown by generated
// bundles, is packed by zelk-pack and served by zelk-devserver (slowly) on 127.0.0.1;
// the real zelk-launcher is started on one data folder again and again, killed at random
// moments (mostly in the middle of its download) and started again until a launch
// completes; then a new version is published and the next cycle begins. The cache is
// checked after every launch and the figures are printed at the end. Exits non-zero when
// anything was corrupted, downloaded again after it was verified, lost, or left the
// launcher unable to start.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "CuttingProxy.h"
#include "PackageContent.h"
#include "SoakOptions.h"
#include "platform/assetpkg/PackageManifest.h"
#include "testkit/ChildProcess.h"

namespace zelk::soak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using core::test::ChildProcess;
using u64 = unsigned long long;

// Handed whole to WalkOptions in ParseOptions. The defaults and ranges it quotes are plain text,
// so a change to Options or to a check in ParseOptions has to be repeated here by hand.
constexpr const char* Usage = R"(Usage: zelk-soak-launch [options]

Runs the launcher kill soak on 127.0.0.1. The demo's hot-update content (its code
modules, metadata and entry object, the entry's run time shortened) plus FILES generated
files of random sizes (three a bundle) is packed with zelk-pack and served by
zelk-devserver, each content answer at RATE bytes per second, through a relay that notes
every request. Cycles follow one another until the time is up: in each, zelk-launcher
(--headless) is started on one data folder and, a random number of times, killed at a
random moment (SIGKILL or SIGTERM; mostly while it downloads) and started again, until a
launch completes (exit 0, the hot-update game took control); then a tenth of the files
changes and is published as the next version.

Checked after every launch: every file of the cache under a verified name hashes to its
name; a partial file holds the first bytes of its bundle and nothing else is in the
cache folder; no launch asks for a bundle that was verified in the cache when it
started; the active version is the previous one or the new one and all its bundles are
in the cache, and the next launch starts on it; a killed launch ends with the signal's
status, a launch left alone completes. After a completed launch the active version is
the one published, its manifest and every bundle byte for byte those of the server.

Exit status 1 when a check failed (or no cycle completed), 2 for bad options.

Options:
  --minutes N       how long the cycles go on, may be fractional (default 10)
  --seed N          seed of the content, the kills and their moments (default 1)
  --files N         generated content files (default 90)
  --max-kib N       the largest generated file in KiB (default 1536)
  --rate N          bytes per second of each content answer (default 262144)
  --bin DIR         zelk-launcher, zelk-devserver, zelk-pack and the launcher's built-in
                    files data/ (default build/release/bin)
  --demo DIR        the demo's built content: modules/, metadata/, Resources/ (the
                    target demo_content; default build/release/demo-content)
  --key FILE        the content signing key the launcher's build trusts (default
                    build/release/demo-keys/content-signing.key)
  --work DIR        the working folder, emptied first (default build/release/soak-launch)
  --help            this text
)";

// The defaults stand when an option is not given. The paths are relative to the current directory,
// so the defaults fit a start from the root of the source tree.
struct Options {
    double minutes = 10;
    uint64_t seed = 1;
    int files = 90;
    int64_t maxKiB = 1536;
    int64_t rate = 262144;
    fs::path bin = "build/release/bin";
    fs::path demo = "build/release/demo-content";
    fs::path key = "build/release/demo-keys/content-signing.key";
    fs::path work = "build/release/soak-launch";
};

// WalkOptions calls the lambda with an option's name and value, and its answer tells a bad value
// (GoodIf) from a name nobody knows (Unknown). The result is a status for main: 0 goes on, any
// other value ends the program.
int ParseOptions(int argc, char** argv, Options& o) {
    return WalkOptions(
        argc, argv, "zelk-soak-launch", Usage, [&](std::string_view name, std::string_view value) {
            // A NaN fails both comparisons, so it is refused like a number out of range.
            if (name == "--minutes")
                return GoodIf(ParseNumber(value, o.minutes) && o.minutes > 0 && o.minutes <= 24 * 60);
            if (name == "--seed")
                return GoodIf(ParseNumber(value, o.seed));
            if (name == "--files")
                return GoodIf(ParseNumber(value, o.files) && o.files >= 1 && o.files <= 5000);
            // The limit of 256 * 1024 KiB is 256 MiB a file. Run multiplies the value by 1024, and
            // the int64_t type keeps that product far from overflow.
            if (name == "--max-kib")
                return GoodIf(ParseNumber(value, o.maxKiB) && o.maxKiB >= 1 &&
                              o.maxKiB <= int64_t{256} * 1024);
            if (name == "--rate")
                return GoodIf(ParseNumber(value, o.rate) && o.rate >= 1024 && o.rate <= (int64_t{1} << 30));
            // The four path options differ only in where the value goes, so the name picks the
            // target. Null means that no option matched.
            fs::path* folder = name == "--bin"    ? &o.bin
                               : name == "--demo" ? &o.demo
                               : name == "--key"  ? &o.key
                               : name == "--work" ? &o.work
                                                  : nullptr;
            if (folder == nullptr)
                return OptionValue::Unknown;
            *folder = fs::path(value);
            // An empty path is refused here, before Run joins names to it or clears the working
            // folder.
            return GoodIf(!folder->empty());
        });
}

// The whole file, byte for byte. A file that cannot be opened gives an empty string and no error,
// so a caller for whom missing and empty differ has to check that first.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& file, const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a
    // process started next reads the complete text.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

/// The first line of a file (without its end), "" when it is missing.
std::string FirstLine(const fs::path& file) {
    // The caller cannot tell a missing file from one whose first line is empty. For the cache's
    // "active" file both mean that no version is active yet.
    std::string line;
    if (std::ifstream in(file); in)
        std::getline(in, line);
    return line;
}

/// Where one launch stood when its signal was sent (from its output).
enum class Phase { Starting, Downloading, Game, Count };
// Indexed by the value of Phase, so the order has to follow the enum. Phase::Count has no name
// here; it only sizes arrays and bounds loops.
constexpr const char* PhaseNames[] = {"before the download", "while downloading", "after the download"};

// These markers are searched for in the launcher's output exactly as written. If the launcher's
// wording changes, PhaseOf no longer sees the step and the kills land at other moments than the
// ones drawn.
constexpr std::string_view DownloadBegins = "开始下载包：DefaultPackage";
constexpr std::string_view DownloadDone = "热更下载成功";
constexpr std::string_view DownloadEnded = "下载完成：DefaultPackage";
constexpr std::string_view NothingToDownload = "Need download: 0,";
constexpr std::string_view GameHasControl = "Hotfix: the game has control";
// Together with exit status 0, this line shows that a launch finished by itself although a signal
// had been chosen for it.
constexpr std::string_view TornDown = "modules torn down: yes";

/// From the launch's output so far. A launch with nothing to download is past it once it
/// knows so.
Phase PhaseOf(const std::string& out) {
    // The output only grows, so a launch past its download still holds the line that began it. The
    // markers of the later phase are therefore looked for first.
    for (const std::string_view after : {DownloadDone, DownloadEnded, NothingToDownload, GameHasControl}) {
        if (out.find(after) != std::string::npos)
            return Phase::Game;
    }
    // Without any marker the launch is still starting. This is also the answer for empty output.
    return out.find(DownloadBegins) != std::string::npos ? Phase::Downloading : Phase::Starting;
}

/// Waits (at most a minute) until the launcher has reached `phase` or ended.
void WaitForPhase(ChildProcess& launcher, Phase phase) {
    // The limit keeps the soak from hanging on a launcher that runs but never prints the marker.
    // The caller is not told which condition ended the wait, so Cycle looks at Running() again
    // before it sends a signal.
    const auto end = Clock::now() + 60s;
    // The comparison with < relies on the enumerators being declared in the order a launch passes
    // through them.
    while (launcher.Running() && PhaseOf(launcher.Stdout()) < phase && Clock::now() < end)
        std::this_thread::sleep_for(5ms);
}

/// One published version: its manifest, parsed and as the server has it.
struct Published {
    // The parsed form gives the bundles with their hashes and sizes. The text is kept beside it
    // because CheckActive compares the cached manifest byte for byte.
    assetpkg::PackageManifest manifest;
    std::string manifestText;
};

// Totals over the whole soak. Cycle prints its own share by subtracting the values it noted at its
// start. A new fault counter also has to be added to the sum in Report, or it cannot fail the run.
struct Figures {
    u64 cycles = 0;
    u64 launches = 0;
    u64 completed = 0;
    u64 kills[2] = {};                                    // SIGKILL, SIGTERM
    u64 killsAt[static_cast<int>(Phase::Count)][2] = {};  // phase x signal
    // Launches that were to be killed but finished first. This is no fault, as the drawn delay can
    // outlast the launch.
    u64 endedBeforeSignal = 0;
    u64 versions = 0;
    u64 bundleRequests = 0;
    u64 fullRequests = 0;
    u64 resumes = 0;
    // Whole requests for a bundle that had a partial file when the launch started. They are
    // reported but not counted as faults.
    u64 partialRestarts = 0;
    u64 filesVerified = 0;
    u64 bytesVerified = 0;
    // Counted after each launch, so a partial file that survives two launches counts twice.
    u64 partialsLeft = 0;
    // Faults.
    u64 badResumes = 0;
    u64 verifiedAgain = 0;
    u64 corrupt = 0;
    u64 badPartials = 0;
    u64 strays = 0;
    u64 previousUnusable = 0;
    u64 wrongStatus = 0;
    u64 contentMismatch = 0;
    u64 unfinishedCycles = 0;
};

class Soak {
public:
    // Content and the relay are seeded with the plain number, while this generator starts from a
    // scrambled one, so they do not share a starting value. The unsigned product wraps modulo
    // 2^64, which is well defined, and the same seed gives the same draws.
    explicit Soak(Options o) : _o(std::move(o)), _random(_o.seed * 0x9e3779b97f4a7c15ULL + 7) {}

    // The order matters: the first version is packed before the server starts, the server has to
    // listen before its port is known, and the port is needed for the relay and the configuration
    // that the launcher will read.
    int Run() {
        std::error_code ec;
        // Everything under the working folder is deleted, before the inputs are checked. The
        // programs, the demo content and the key therefore have to lie outside it.
        fs::remove_all(_o.work, ec);
        fs::create_directories(_o.work, ec);
        _work = fs::absolute(_o.work);
        // Checked before anything is packed or started, so a missing build target ends in one
        // message that names the file.
        for (const auto& need :
             {_o.bin / "zelk-launcher", _o.bin / "zelk-devserver", _o.bin / "zelk-pack",
              _o.bin / "data" / "BuildSettings.json", _o.demo / "modules", _o.demo / "metadata",
              _o.demo / "Resources" / "Prefab" / "Entry.template", _o.key}) {
            if (!fs::exists(need)) {
                std::fprintf(stderr,
                             "zelk-soak-launch: %s is missing (build zelk-launcher, zelk-devserver and "
                             "demo_package)\n",
                             need.c_str());
                return 1;
            }
        }
        _bin = fs::absolute(_o.bin);

        // The content: the demo's, its game ending soon after it took control, and more.
        const fs::path resources = _work / "content" / "Resources";
        // WriteText does not create folders, so the target folder has to exist first.
        fs::create_directories(resources / "Prefab");
        auto entry = nlohmann::json::parse(ReadText(_o.demo / "Resources" / "Prefab" / "Entry.template"));
        // Every component gets the short run time, so a launch left alone ends by itself well
        // within the 240 seconds Cycle waits for it.
        for (auto& component : entry["components"])
            component["runSeconds"] = 0.2;
        WriteText(resources / "Prefab" / "Entry.template", entry.dump(2));
        // Three files go into a bundle, and the size limit is turned from KiB into bytes: the
        // default 1536 becomes 1572864.
        Content content(resources, _o.files, 3, _o.maxKiB * 1024, _o.seed);
        // Publishes v1. Cycle looks up _current in _versions, so one version has to be there
        // before the first cycle.
        if (!Publish())
            return 1;

        // The built-in files, the remote configuration and the servers.
        fs::copy(_bin / "data", _work / "builtin", fs::copy_options::recursive, ec);
        // A placeholder, because the server is started with this file while the addresses that
        // belong in it need the server's port. The real text is written below, before the first
        // launch.
        WriteText(_work / "remote.json", "{}");
        // Port 0 lets the system pick a free port, so several soaks can run on one machine. The
        // port chosen is read back from the server's output.
        ChildProcess devserver((_bin / "zelk-devserver").string(),
                               {"--config", (_work / "remote.json").string(), "--build-settings",
                                (_work / "builtin" / "BuildSettings.json").string(), "--port", "0",
                                "--content", (_work / "www").string(), "--uploads",
                                (_work / "uploads").string(), "--content-rate", std::to_string(_o.rate)});
        std::smatch port;
        // A timeout gives an empty text, which then fails the search below, so both failures share
        // one error path. The text needs a name because the match results point into it.
        const std::string listening = devserver.WaitForOutput("listening on", 20) ? devserver.Stdout() : "";
        if (!std::regex_search(listening, port, std::regex("127\\.0\\.0\\.1:(\\d+)"))) {
            std::fprintf(stderr, "zelk-soak-launch: zelk-devserver did not start: %s\n",
                         devserver.Stderr().c_str());
            return 1;
        }
        const std::string gateway = "127.0.0.1:" + port[1].str();
        CuttingProxy relay(std::stoi(port[1].str()), 1, _o.seed);
        relay.SetCuts(0, 0);  // the faults of this soak are the kills
        const std::string server = "http://" + gateway;
        // Only the content goes through the relay. The gateway is addressed directly, so its
        // requests do not mix with the bundle requests that Cycle examines.
        const std::string content_host = "http://127.0.0.1:" + std::to_string(relay.Ports()[0]);
        WriteText(_work / "remote.json", nlohmann::json{{"server_list", server + "?career=" + server},
                                                        {"hot_fix", content_host},
                                                        {"hot_fix_pop_limit", 50}}
                                             .dump(2));
        // The copy in the working folder is changed, not the file beside the programs. Publish
        // goes on giving zelk-pack the unchanged one.
        auto settings = nlohmann::json::parse(ReadText(_work / "builtin" / "BuildSettings.json"));
        settings["GatewayHost"] = gateway;
        settings["GatewayHostInternational"] = gateway;
        settings["LogUploadHost"] = gateway;  // the game's log upload stays on the dev server
        settings["GatewayScheme"] = "http";
        WriteText(_work / "builtin" / "BuildSettings.json", settings.dump(2));
        std::printf("zelk-devserver on %s, content through %s at %lld bytes/s an answer\n", server.c_str(),
                    content_host.c_str(), static_cast<long long>(_o.rate));
        // The column widths are repeated in the row that Cycle prints; change both together.
        std::printf("%-6s %-8s %-9s %-44s %s\n", "cycle", "version", "launches", "kills", "downloaded");
        std::fflush(stdout);

        const auto start = Clock::now();
        // Goes through a double so that fractions of a minute count: 0.5 minutes become 30
        // seconds. The cast is needed because the clock counts in whole ticks.
        const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(_o.minutes * 60));
        // The time is looked at between cycles only. A cycle under way when it runs out goes on to
        // a completed launch, but plans no more kills. Forty faults also end the loop.
        while (Clock::now() < end && _faultsShown < 40) {
            // An unfinished cycle ends the soak. Publish keeps only the bundles of two versions on
            // the server, which suits a cache that has caught up before the next version comes.
            const bool done = Cycle(relay, end);
            if (!done)
                break;
            // Runs after the last completed cycle too, so there is normally one version more than
            // there are completed cycles: five cycles end with v6 published.
            content.Change(0.1);
            if (!Publish())
                break;
        }
        // Taken before the relay is stopped, so that Report has the figures of the whole run.
        const ProxyFigures relayed = relay.Figures();
        relay.Stop();
        devserver.Signal(SIGTERM);
        devserver.Wait(20);
        return Report(relayed, Clock::now() - start);
    }

private:
    // The launcher's own layout below the folder it gets as --data-path. It does not exist before
    // the first launch, which the checks have to bear.
    fs::path Cache() const { return _work / "data" / "Packages" / "DefaultPackage"; }

    // Counts the fault in the given counter, a member of _f, and prints it. Only the first 40 are
    // printed, but all are counted, so the totals in Report stay right.
    void Fault(u64& counter, const std::string& what) {
        ++counter;
        if (_faultsShown++ < 40)
            std::printf("  FAULT: %s\n", what.c_str());
        std::fflush(stdout);
    }

    /// Packs the content as the next version with zelk-pack, as the demo's build does.
    bool Publish() {
        // _published is the number of the last version, so the first call makes "v1". It is raised
        // only at the end, after the packing and the parsing have succeeded.
        const std::string version = std::to_string(_published + 1).insert(0, 1, 'v');
        std::vector<std::string> args{"pack",
                                      "--content",
                                      (_work / "content" / "Resources").string(),
                                      "--out",
                                      (_work / "www").string(),
                                      "--version",
                                      version,
                                      "--key",
                                      _o.key.string(),
                                      "--build-settings",
                                      (_bin / "data" / "BuildSettings.json").string(),
                                      "--encrypt"};
        std::error_code ec;
        // Each file becomes a pair of arguments, its flag and then "name=absolute path". The error
        // code makes a folder that cannot be read count as empty instead of throwing.
        for (const auto& [folder, flag] :
             {std::pair{"modules", "--code"}, std::pair{"metadata", "--metadata"}}) {
            for (const auto& file : fs::directory_iterator(_o.demo / folder, ec)) {
                args.emplace_back(flag);
                args.push_back(file.path().filename().string() + "=" + fs::absolute(file.path()).string());
            }
        }
        ChildProcess pack((_bin / "zelk-pack").string(), args);
        if (pack.Wait(120) != 0) {
            std::fprintf(stderr, "zelk-soak-launch: zelk-pack failed: %s\n", pack.Stderr().c_str());
            return false;
        }
        Published p;
        // Read back from the folder the server hands out, so the later comparisons use what a
        // launcher can really receive.
        p.manifestText = ReadText(_work / "www" / ("DefaultPackage_" + version + ".json"));
        try {
            p.manifest = assetpkg::PackageManifest::Parse(p.manifestText);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zelk-soak-launch: the packed manifest does not parse: %s\n", e.what());
            return false;
        }
        // Has to come before p is moved away below. Entries of older versions stay, so a request
        // for one of their bundles can still be matched to a hash.
        for (const auto& b : p.manifest.Bundles)
            _bundleHashes[b.FileName] = b.Sha256;
        _versions[version] = std::move(p);
        // Set only once packing and parsing have worked. After a failed Publish, _current still
        // names a version that is in _versions.
        _current = version;
        ++_published;
        ++_f.versions;
        // The server keeps the bundles of this version and the one before.
        std::set<std::string> keep;
        for (const auto& [v, published] : _versions) {
            // With _published at 3, v2 gives 2 + 1 >= 3 and is kept, as is v3, while v1 gives 2
            // and is dropped. A bundle that v1 shares with a later version stays, because names
            // are collected and not versions.
            if (std::stoi(v.substr(1)) + 1 >= _published)
                for (const auto& b : published.manifest.Bundles)
                    keep.insert(b.FileName);
        }
        for (const auto& file : fs::directory_iterator(_work / "www", ec)) {
            const std::string name = file.path().filename().string();
            // Only bundles are removed. The manifests of the older versions stay in the folder.
            if (name.ends_with(".bundle") && keep.count(name) == 0)
                fs::remove(file.path(), ec);
        }
        return true;
    }

    // Finds a bundle of any published version by its hash. The file name is written only on
    // success. The pointer leads into _versions, whose entries stay in place when later versions
    // are added.
    const assetpkg::BundleInfo* BundleByHash(const std::string& hash, std::string* fileName) const {
        // The map is sorted as text, so this is not strictly newest first: v9 is visited before
        // v10. For the size it makes no difference, since equal hashes mean equal content.
        for (auto it = _versions.rbegin(); it != _versions.rend(); ++it) {
            for (const auto& b : it->second.manifest.Bundles) {
                if (b.Sha256 == hash) {
                    *fileName = b.FileName;
                    return &b;
                }
            }
        }
        return nullptr;
    }

    /// The cache as the checks see it, with the faults it holds counted.
    CacheState CheckCache(const std::string& when, bool afterLaunch) {
        // Runs before and after every launch and counts what it finds each time, so a fault that
        // stays in the cache is counted again at the next check.
        CacheState state = ScanCache(Cache() / "files", &_memo);
        for (const auto& name : state.corrupt)
            Fault(_f.corrupt, when + ": cache file " + name + " does not hash to its name");
        for (const auto& name : state.strays)
            Fault(_f.strays, when + ": stray file files/" + name);
        // Beside them: the version files and the saved manifests (each written through a
        // ".tmp" that a kill may leave).
        std::error_code ec;
        // The whole name has to match: "v12.json.sig.tmp" is allowed and "v12.bak" is a stray. A
        // folder that does not exist yet gives an empty walk through the error code and no fault.
        for (const auto& [folder, allowed] :
             {std::pair{Cache(), std::regex("(active|sequence|files|manifests)(\\.tmp)?")},
              std::pair{Cache() / "manifests", std::regex("v[0-9]+\\.json(\\.sig)?(\\.tmp)?")}}) {
            for (const auto& entry : fs::directory_iterator(folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (!std::regex_match(name, allowed))
                    Fault(_f.strays,
                          when + ": stray file " + entry.path().lexically_relative(Cache()).string());
            }
        }
        for (const auto& [hash, size] : state.partials) {
            // Only the check after a launch counts. The check before the next launch sees the same
            // files and would double the figure.
            _f.partialsLeft += afterLaunch ? 1 : 0;
            std::string fileName;
            const auto* bundle = BundleByHash(hash, &fileName);
            // A partial file of exactly the bundle's size is accepted, since a kill can fall after
            // the last byte was written and before the file got its verified name.
            if (bundle == nullptr || size > bundle->Size) {
                Fault(_f.badPartials, when + ": partial " + hash + ".part of " + std::to_string(size) +
                                          " bytes belongs to no published bundle of that size");
                continue;
            }
            // Its bytes must be the first ones of the bundle the server has (or had).
            const std::string partial = ReadText(Cache() / "files" / (hash + ".part"));
            const fs::path served = _work / "www" / fileName;
            // Publish removes bundles of older versions, so the served file may be gone, and then
            // only the size was checked. Without the test for existence, ReadText would give an
            // empty text and a good partial file would be reported.
            if (fs::exists(served) && ReadText(served).compare(0, partial.size(), partial) != 0)
                Fault(_f.badPartials,
                      when + ": partial " + fileName + " holds bytes the bundle does not start with");
        }
        return state;
    }

    /// The active version must be `previous` or the current one, and all of it in the cache.
    void CheckActive(const CacheState& state, const std::string& previous, const std::string& when) {
        const std::string active = FirstLine(Cache() / "active");
        // Nothing was active before and nothing is now, as when the first launches are killed
        // early. If a version was active and the file is now empty, the next test reports it as
        // lost.
        if (active.empty() && previous.empty())
            return;
        if (active != previous && active != _current) {
            Fault(_f.previousUnusable,
                  when + ": the active version is '" + active + "', not " + previous + " or " + _current);
            return;
        }
        const auto& published = _versions.at(active);
        // A kill during an update may leave either version active, but its saved manifest has to
        // be complete, down to the last byte.
        if (ReadText(Cache() / "manifests" / (active + ".json")) != published.manifestText)
            Fault(_f.previousUnusable,
                  when + ": the cached manifest of the active " + active + " is not the published one");
        for (const auto& b : published.manifest.Bundles) {
            if (state.verified.count(b.Sha256) == 0)
                Fault(_f.previousUnusable, when + ": the active " + active + " lacks " + b.FileName);
        }
    }

    /// Seconds the missing bundles take at the server's rate (16 at once, as the launcher fetches).
    double DownloadSeconds(const CacheState& state) const {
        // An answer is limited to the rate, so the largest bundle sets a lower bound, and sixteen
        // parallel answers set the other. At 262144 bytes per second, 32 missing bundles of 1 MiB
        // take 2 MiB / 256 KiB = 8 seconds; a single one of 4 MiB takes 16.
        double longest = 0, total = 0;
        for (const auto& b : _versions.at(_current).manifest.Bundles) {
            // Partial files are not deducted, so the estimate is too long for a download that
            // resumes.
            if (state.verified.count(b.Sha256) > 0)
                continue;
            longest = std::max(longest, static_cast<double>(b.Size));
            total += static_cast<double>(b.Size);
        }
        return std::max(longest, total / 16) / static_cast<double>(_o.rate);
    }

    /// Launches until one completes; false when the cycle could not complete.
    bool Cycle(CuttingProxy& relay, Clock::time_point end) {
        ++_f.cycles;
        std::uniform_real_distribution<double> unit(0, 1);
        // Kills planned for this cycle: 0 to 5, mostly 1 to 3.
        const double draw = unit(_random);
        // The chances are 10% for no kill, 30% for one, 30% for two, 20% for three and 10% for
        // five, which makes two a cycle on average. Four is never drawn.
        const int planned = draw < 0.1 ? 0 : draw < 0.4 ? 1 : draw < 0.7 ? 2 : draw < 0.9 ? 3 : 5;
        int launches = 0;
        std::string kills;
        u64 verifiedBefore = _f.filesVerified, bytesBefore = _f.bytesVerified, resumesBefore = _f.resumes;
        bool completed = false;
        // A cycle whose launches keep failing ends after a bound.
        while (!completed && launches < planned + 3) {
            ++launches;
            ++_f.launches;
            const std::string when = _current + " launch " + std::to_string(launches);
            // Read before the launcher starts, as the launch may replace it. Later it tells which
            // version the launch had to start on and which one it may leave active.
            const std::string previous = FirstLine(Cache() / "active");
            const CacheState before = CheckCache(when + " (before)", false);
            // The result is dropped on purpose: it empties the list, so the requests taken after
            // this launch are its own.
            relay.TakeRequests();
            ChildProcess launcher(
                (_bin / "zelk-launcher").string(),
                {"--data-path", (_work / "data").string(), "--builtin-path", (_work / "builtin").string(),
                 "--headless", "--network", "local", "--answer", "cancel"});
            // Stays 0 until a signal is really sent; a launch left alone has to exit with 0.
            int expected = 0;
            int signal = 0;
            // Killed until the kills planned are done or the new version is active (its
            // download is over: the next launch completes).
            if (launches <= planned && previous != _current && Clock::now() < end) {
                // Seven in ten signals are SIGKILL, which gives the launcher no chance to clean
                // up. The others are SIGTERM, which it can handle.
                signal = unit(_random) < 0.7 ? SIGKILL : SIGTERM;
                // The moment: mostly while it downloads (up to its expected end), else at
                // start-up or just after the download (the activation, the game's start).
                const double moment = unit(_random);
                double delay;
                // One kill in ten falls 0.05 to 1.05 seconds after the start, one in ten within a
                // quarter of a second after the download, and the rest during it.
                if (moment < 0.1) {
                    delay = 0.05 + unit(_random);
                } else if (moment < 0.2) {
                    WaitForPhase(launcher, Phase::Game);
                    delay = 0.25 * unit(_random);
                } else {
                    WaitForPhase(launcher, Phase::Downloading);
                    // Spread evenly over slightly more than the expected time, so the last moments
                    // of the download are hit too. An estimate of 8 seconds gives delays of up to
                    // 8.45.
                    delay = unit(_random) * (DownloadSeconds(before) * 1.05 + 0.05);
                }
                const auto at = Clock::now() + std::chrono::duration<double>(delay);
                // Sleeps in short steps, so a launch that ends early does not hold up the cycle
                // for the rest of the delay.
                while (Clock::now() < at && launcher.Running())
                    std::this_thread::sleep_for(5ms);
                if (launcher.Running()) {
                    // Looked at just before the signal, so the kill is booked under the phase that
                    // the output showed at that moment.
                    const Phase phase = PhaseOf(launcher.Stdout());
                    launcher.Signal(signal);
                    const int s = signal == SIGKILL ? 0 : 1;
                    ++_f.kills[s];
                    ++_f.killsAt[static_cast<int>(phase)][s];
                    kills += std::string(kills.empty() ? "" : " ") + (signal == SIGKILL ? "KILL" : "TERM") +
                             "@" +
                             (phase == Phase::Starting      ? "start"
                              : phase == Phase::Downloading ? "dl"
                                                            : "game");
                    // The shell's convention for a process ended by a signal: 137 for SIGKILL and
                    // 143 for SIGTERM.
                    expected = 128 + signal;
                } else {
                    ++_f.endedBeforeSignal;
                    kills += std::string(kills.empty() ? "" : " ") + "ended first";
                    // Back to 0, so the launch is treated as one left alone: it gets the long wait
                    // below and has to have ended with status 0.
                    signal = 0;
                }
            }
            // A killed process is gone at once, one asked to stop gets half a minute to shut down,
            // and a launch left alone has to download and run the game in four minutes.
            const int status = launcher.Wait(signal == SIGKILL ? 10 : signal == SIGTERM ? 30 : 240);
            // Taken after the wait, so it also holds what was printed while the launcher shut
            // down.
            const std::string out = launcher.Stdout();
            // The signal can reach a launcher that has just finished. Status 0 alone would not
            // prove that; the teardown line has to be there too. With expected set back to 0, the
            // launch counts as completed.
            if (expected != 0 && status == 0 && out.find(TornDown) != std::string::npos) {
                ++_f.endedBeforeSignal;  // it ended in the moment between the look and the signal
                kills += "(ended first)";
                expected = 0;
            }
            if (status != expected) {
                Fault(_f.wrongStatus, when + ": exit status " + std::to_string(status) + ", not " +
                                          std::to_string(expected) +
                                          "; stderr: " + launcher.Stderr().substr(0, 300));
            }
            // A launch that was sent a signal and still exits with 0, without the teardown line,
            // is a fault and does not complete the cycle.
            completed = status == 0 && expected == 0;

            // What it asked for.
            std::set<std::string> resumed;
            for (const auto& r : relay.TakeRequests()) {
                if (!r.path.ends_with(".bundle"))
                    continue;
                ++_f.bundleRequests;
                // The path starts with a slash, which the keys of _bundleHashes do not have. A
                // bundle of no published version stays in the request count but is not examined
                // further.
                const auto hash = _bundleHashes.find(r.path.substr(1));
                if (hash == _bundleHashes.end())
                    continue;
                // Judged by the cache before the launch: asking for a bundle that was still
                // missing then is what the download is for.
                if (before.verified.count(hash->second) > 0)
                    Fault(_f.verifiedAgain, when + ": asked again for the verified " + r.path);
                if (r.rangeFrom > 0) {
                    ++_f.resumes;
                    // The first ask of a partial continues it from where it ended.
                    const auto partial = before.partials.find(hash->second);
                    // The insert succeeds only for the first resume of a bundle in this launch.
                    // With 4096 bytes on disk at the start, that one has to ask from 4096; a later
                    // one may ask from further on, because the file has grown since.
                    if (resumed.insert(hash->second).second &&
                        (partial == before.partials.end() || partial->second != r.rangeFrom))
                        Fault(_f.badResumes,
                              when + ": " + r.path + " resumed from " + std::to_string(r.rangeFrom) +
                                  ", the partial file had " +
                                  std::to_string(partial == before.partials.end() ? 0 : partial->second) +
                                  " bytes");
                } else {
                    ++_f.fullRequests;
                    if (before.partials.count(hash->second) > 0)
                        ++_f.partialRestarts;
                }
            }
            const CacheState after = CheckCache(when + " (after)", true);
            for (const auto& name : after.verified) {
                // Only files that were not verified before the launch count as downloaded. What an
                // earlier launch left is already in the figures.
                if (before.verified.count(name) == 0) {
                    ++_f.filesVerified;
                    std::error_code ec;
                    _f.bytesVerified += fs::file_size(Cache() / "files" / name, ec);
                }
            }
            // Done after killed launches as well: whatever the moment of the kill, a complete
            // version has to stay active.
            CheckActive(after, previous, when);
            // The launch started on the version that was active (the previous one is usable).
            static const std::regex local("DefaultPackage: Local version: ([^\\s]*)");
            std::smatch m;
            // A launch killed before it printed this line is not checked. The pattern also accepts
            // an empty version, which fits a launch on an empty cache, where `previous` is empty
            // too.
            if (std::regex_search(out, m, local) && m[1].str() != previous)
                Fault(_f.previousUnusable,
                      when + ": started on '" + m[1].str() + "', not the active '" + previous + "'");
            if (completed)
                CheckCompleted(out, after, when);
        }
        // Reached when the launches allowed for this cycle are used up. Run then stops, and this
        // fault alone makes the result FAIL.
        if (!completed)
            Fault(_f.unfinishedCycles,
                  _current + ": no launch of " + std::to_string(launches) + " completed");
        else
            ++_f.completed;
        char downloaded[96];
        std::snprintf(downloaded, sizeof downloaded, "%llu files, %.1f MiB, %llu resumed",
                      _f.filesVerified - verifiedBefore,
                      static_cast<double>(_f.bytesVerified - bytesBefore) / (1 << 20),
                      _f.resumes - resumesBefore);
        std::printf("%-6llu %-8s %-9d %-44s %s\n", _f.cycles, _current.c_str(), launches,
                    kills.empty() ? "-" : kills.c_str(), downloaded);
        std::fflush(stdout);
        return completed;
    }

    /// A completed launch: the game ran on the published version, byte for byte.
    void CheckCompleted(const std::string& out, const CacheState& state, const std::string& when) {
        // Exit status 0 alone does not show that the game ran. The launcher must have seen the new
        // version, handed over control and let the demo time run out. The order of the lines is
        // not checked.
        const std::vector<std::string> steps{"DefaultPackage: Remote version: " + _current,
                                             std::string(GameHasControl), "Hotfix: demo time is up"};
        for (const auto& step : steps) {
            if (out.find(step) == std::string::npos)
                Fault(_f.wrongStatus, when + ": exit 0 without \"" + step + "\"");
        }
        const std::string active = FirstLine(Cache() / "active");
        if (active != _current) {
            Fault(_f.contentMismatch, when + ": completed with '" + active + "' active, not " + _current);
            // With the wrong version active, comparing the bundles would only add a fault for each
            // one that is missing.
            return;
        }
        // The served files are there to compare with, because Publish never removes the bundles of
        // the newest version. The hash is looked up first, so a missing cache file is reported
        // without being read.
        for (const auto& b : _versions.at(_current).manifest.Bundles) {
            if (state.verified.count(b.Sha256) == 0 ||
                ReadText(Cache() / "files" / b.Sha256) != ReadText(_work / "www" / b.FileName))
                Fault(_f.contentMismatch, when + ": the cached " + b.FileName + " is not the published one");
        }
    }

    int Report(const ProxyFigures& relayed, Clock::duration took) {
        const double minutes = std::chrono::duration<double>(took).count() / 60;
        // Every counter that fails the run has to be in this sum. Restarted partial files and
        // launches that ended before their signal are left out, as neither is a fault.
        const u64 faults = _f.verifiedAgain + _f.corrupt + _f.badPartials + _f.badResumes + _f.strays +
                           _f.previousUnusable + _f.wrongStatus + _f.contentMismatch + _f.unfinishedCycles;
        std::printf(
            "\n== Launcher kill soak: %.2f minutes (seed %llu, %d generated files, %lld bytes/s an answer)\n",
            minutes, static_cast<u64>(_o.seed), _o.files, static_cast<long long>(_o.rate));
        std::printf("cycles                   %llu (completed %llu); versions published %llu\n", _f.cycles,
                    _f.completed, _f.versions);
        std::printf("launches                 %llu (ended by themselves before their signal %llu)\n",
                    _f.launches, _f.endedBeforeSignal);
        std::printf("kills                    %llu: SIGKILL %llu, SIGTERM %llu\n", _f.kills[0] + _f.kills[1],
                    _f.kills[0], _f.kills[1]);
        for (int p = 0; p < static_cast<int>(Phase::Count); ++p)
            std::printf("    %-20s SIGKILL %llu, SIGTERM %llu\n", PhaseNames[p], _f.killsAt[p][0],
                        _f.killsAt[p][1]);
        std::printf("files downloaded         %llu (%.1f MiB verified into the cache)\n", _f.filesVerified,
                    static_cast<double>(_f.bytesVerified) / (1 << 20));
        std::printf("bytes relayed            %.1f MiB over %llu connections\n",
                    static_cast<double>(relayed.bytesToClients) / (1 << 20),
                    static_cast<u64>(relayed.connections));
        std::printf(
            "bundle requests          %llu: whole %llu (of them restarting a partial file %llu), "
            "resumes %llu; partial files left by the launches %llu\n",
            _f.bundleRequests, _f.fullRequests, _f.partialRestarts, _f.resumes, _f.partialsLeft);
        std::printf(
            "lost or corrupted        %llu: verified files downloaded again %llu, corrupt files %llu, "
            "bad partial files %llu, resumes from the wrong offset %llu, stray files %llu, previous "
            "version unusable %llu, wrong exits %llu, content not the published %llu, cycles not "
            "completed %llu\n",
            faults, _f.verifiedAgain, _f.corrupt, _f.badPartials, _f.badResumes, _f.strays,
            _f.previousUnusable, _f.wrongStatus, _f.contentMismatch, _f.unfinishedCycles);
        // A run without faults still fails when no cycle completed, since then no launch has shown
        // that the published content arrives.
        const bool pass = faults == 0 && _f.completed > 0;
        std::printf("result                   %s\n", pass ? "PASS" : "FAIL");
        return pass ? 0 : 1;
    }

    // Has to stay declared before _random: members are initialised in this order, and the
    // generator's seed is read from _o.
    Options _o;
    std::mt19937_64 _random;
    fs::path _work;
    fs::path _bin;
    // How many versions were published, which is also the number in the newest one's name.
    int _published = 0;
    std::string _current;
    // Keyed by names such as "v10", which sort as text before "v2". The last entry is therefore
    // not always the newest; _current names that one.
    std::map<std::string, Published> _versions;
    std::map<std::string, std::string> _bundleHashes;  // bundle file name -> hash
    HashMemo _memo;
    Figures _f;
    // Counts every fault, printed or not. Fault uses it to limit the output and Run to end the
    // soak.
    int _faultsShown = 0;
};

}  // namespace
}  // namespace zelk::soak

int main(int argc, char** argv) {
    zelk::soak::Options options;
    // A negative status asks for an end with success, so it becomes exit status 0. A positive one
    // is passed on as it is, and 0 starts the soak.
    if (const int status = zelk::soak::ParseOptions(argc, argv, options); status != 0)
        return status < 0 ? 0 : status;
    zelk::soak::Soak soak(options);
    return soak.Run();
}
