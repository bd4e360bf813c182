#include "platform/assetpkg/ResourcePackage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/ContentFolder.h"
#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/delta/CacheDeltas.h"
#include "platform/assetpkg/detail/Files.h"
#include "platform/assetpkg/detail/HttpFetch.h"

namespace assetpkg {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxVersionBytes = 256;
constexpr int64_t kMaxManifestBytes = 16 << 20;
constexpr int64_t kSignatureBytes = 64;
// What the cache looked like when ClearUnusedCacheFiles last looked at all of it (SweepStamp).
constexpr const char* kSweptFile = "swept";

OperationResult Succeed() {
    return {EOperationStatus::Succeed, {}};
}
OperationResult Fail(std::string error, FailureKind kind) {
    return {EOperationStatus::Failed, std::move(error), kind};
}

// Strips blanks and line ends at the end but only spaces and tabs at the start, so "  1.2\r\n"
// becomes "1.2" while a leading newline stays. Text that is all blank becomes empty. Callers still
// pass the result through IsSafeVersion before using it in a path.
std::string TrimVersion(std::string text) {
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return text.substr(i);
}

// Wall-clock time, because it is compared with the expiry written in a manifest; a steady clock
// has no relation to that value.
int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// For each bundle, 1 when "files/<sha256>" (relative to the open folder `files`) is a
// regular file of the declared size, else 0; nothing is changed. Many bundles are looked
// up side by side: each look-up is one name in a large folder, and one thread doing ten
// thousand of them is most of a launch with nothing to fetch.
std::vector<uint8_t> CachedAsDeclared(const std::vector<BundleInfo>& bundles, int files) {
    std::vector<uint8_t> found(bundles.size(), 0);
    if (files < 0)
        return found;
    const auto lookUp = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            struct stat st {};
            found[i] = ::fstatat(files, bundles[i].Sha256.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISREG(st.st_mode) && static_cast<int64_t>(st.st_size) == bundles[i].Size
                           ? 1
                           : 0;
        }
    };
    constexpr std::size_t kPerThread = 1024;  // below this a thread costs more than it saves
    constexpr std::size_t kMaxThreads = 8;
    const std::size_t threads =
        std::min<std::size_t>({kMaxThreads, std::max<std::size_t>(1, std::thread::hardware_concurrency()),
                               1 + bundles.size() / kPerThread});
    const std::size_t share = (bundles.size() + threads - 1) / threads;
    {
        std::vector<std::jthread> workers;  // joined before `found` is read
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(lookUp, std::min(bundles.size(), t * share),
                                 std::min(bundles.size(), (t + 1) * share));
        lookUp(0, std::min(bundles.size(), share));
    }
    return found;
}

// From this many bundles the start's cache check is made beside its signature check.
constexpr std::size_t kLookBeside = 1024;

// Reads `fd` once from where it stands to its end, hashing what it reads.
bool HashStream(int fd, std::string* hex, int64_t* size) {
    Sha256 hash;
    std::vector<uint8_t> buffer(std::size_t{1} << 20);
    int64_t total = 0;
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.Update(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        total += n;
    }
    *hex = hash.FinalHex();
    *size = total;
    return true;
}

// The version, manifest and signature requests are retried as the downloader retries
// bundles, and keep its minimum rate.
detail::RetryRule RetriesOf(const DownloaderOptions& transfer) {
    return {transfer.FailedTryAgain, transfer.RetryDelayMs, transfer.MinBytesPerSecond,
            transfer.MinRateWindowMs};
}

// "manifests/<version>.index" beside "manifests/<version>.json".
// Makes `folder` a real folder of the cache. One that is a link (wherever it points, even
// nowhere) is removed, never followed, and made afresh: nothing of the cache is read, written
// or cleared through it outside the data folder. Its parents above the cache root are the
// application's choice and stay as they are. False with `ec` when it cannot be made.
bool MakeCacheFolder(const fs::path& folder, bool* replaced, std::error_code& ec) {
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
        *replaced = true;
        if (!fs::remove(folder, ec))
            return false;
    }
    ec.clear();
    fs::create_directory(folder, ec);
    return !ec;
}

// A saved index mapped read-only for one start: read in place, not copied into the heap
// (at 10,000 bundles it is megabytes). Nothing in it is believed before it is compared with
// the verified manifest, and what is believed is copied out first. The cache's files are
// replaced by a rename, never rewritten in place, so the mapping keeps the bytes it opened.
class MappedFile {
public:
    MappedFile(const fs::path& file, int64_t maxBytes) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
            _size = static_cast<std::size_t>(st.st_size);
            _opened = true;
            if (_size > 0) {
                void* at = ::mmap(nullptr, _size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (at == MAP_FAILED) {
                    _opened = false;
                    _size = 0;
                } else {
                    _data = at;
                }
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (_data != nullptr)
            ::munmap(_data, _size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// The file's bytes; null when it could not be opened or mapped.
    const std::string_view* Bytes() {
        if (!_opened)
            return nullptr;
        _bytes = std::string_view(static_cast<const char*>(_data), _size);
        return &_bytes;
    }

private:
    void* _data = nullptr;
    std::size_t _size = 0;
    bool _opened = false;
    std::string_view _bytes;
};

fs::path IndexPathOf(const fs::path& json) {
    return fs::path(json).replace_extension(".index");
}

// The name is the same on a content host and in the built-in folder, as is that of the manifest
// below. The cache names its manifests by version alone, since its folder already belongs to one
// package.
std::string VersionFileName(const std::string& package) {
    return package + ".version";
}
std::string ManifestFileName(const std::string& package, const std::string& version) {
    return package + "_" + version + ".json";
}

}  // namespace

// Shared by the `_bundles` map and the handles of loaded assets. The shared_ptr count doubles as
// the usage count: a count of 1 means only the map still holds the archive.
struct ResourcePackage::OpenBundle {
    std::unique_ptr<BundleFile> file;
};

class ResourcePackage::Handle : public AssetHandle {
public:
    Handle(AssetInfo info, std::string error, FailureKind kind)
        : _info(std::move(info)), _error(std::move(error)), _kind(kind) {}
    Handle(AssetInfo info, std::shared_ptr<OpenBundle> bundle, std::vector<uint8_t> bytes)
        : _info(std::move(info)), _bundle(std::move(bundle)), _bytes(std::move(bytes)), _valid(true) {}

    bool IsValid() const override { return _valid; }
    const std::string& LastError() const override { return _error; }
    FailureKind Failure() const override { return _kind; }
    const AssetInfo& GetAssetInfo() const override { return _info; }
    const std::vector<uint8_t>& Bytes() const override { return _bytes; }
    void Release() override { _bundle.reset(); }

private:
    AssetInfo _info;
    std::string _error;
    FailureKind _kind = FailureKind::None;
    std::shared_ptr<OpenBundle> _bundle;
    std::vector<uint8_t> _bytes;
    bool _valid = false;
};

// The name becomes a folder below the cache and built-in roots and a part of request URLs, so it
// is checked once here and the path helpers can join it as it is.
ResourcePackage::ResourcePackage(std::string packageName) : _packageName(std::move(packageName)) {
    if (!PackageManifest::IsSafeFileName(_packageName))
        throw std::invalid_argument("package name is not a plain file name: " + _packageName);
}

ResourcePackage::~ResourcePackage() = default;

// One network operation at a time: the version and the manifest update share the pending
// state. Lives in the operation's frame, so it ends when the operation completes.
class ResourcePackage::BusyScope {
public:
    // Throws before setting the flag. A constructor that throws gets no destructor call, so a
    // refused second operation leaves the flag of the running one set.
    BusyScope(ResourcePackage& package, const char* operation) : _package(package) {
        if (_package._busy)
            throw std::logic_error(std::string(operation) + ": package " + _package._packageName +
                                   " is already updating");
        _package._busy = true;
    }
    ~BusyScope() { _package._busy = false; }
    // A copy would clear the flag when destroyed, while the operation that set it is still
    // running.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ResourcePackage& _package;
};

void ResourcePackage::RequireInitialized(const char* operation) const {
    if (!_initialized)
        throw std::logic_error(std::string(operation) + ": package " + _packageName + " is not initialized");
}

fs::path ResourcePackage::CacheFolder() const {
    return _params.CacheRoot / _packageName;
}
fs::path ResourcePackage::BuildinFolder() const {
    return _params.BuildinRoot / _packageName;
}

std::string ResourcePackage::GetPackageVersion() const {
    return _active ? _active->PackageVersion : std::string();
}

// Read from the disk at each call, so no copy in memory can go stale. stoll reports both
// non-numeric and out-of-range text by exceptions, and these give 0 just as a missing file does.
int64_t ResourcePackage::AcceptedSequence() const {
    const auto text = detail::ReadFileCapped(CacheFolder() / "sequence", 32);
    if (!text)
        return 0;
    try {
        return std::stoll(*text);
    } catch (const std::exception&) {
        return 0;
    }
}

int64_t ResourcePackage::RollbackFloor() const {
    return std::max(AcceptedSequence(), _active ? _active->Sequence : int64_t{0});
}

std::vector<std::string> ResourcePackage::HostUrls(const std::string& path) const {
    std::vector<std::string> urls;
    for (const auto& host : Hosts()) {
        if (urls.empty() || host + "/" + path != urls.front())
            urls.push_back(host + "/" + path);
    }
    return urls;
}

// Gives two entries in order of preference. With no fallback configured both are the default host,
// so the request loops here stop at a second entry equal to the first instead of asking the same
// host twice.
std::vector<std::string> ResourcePackage::Hosts() const {
    std::vector<std::string> hosts{_params.DefaultHostServer};
    const std::string fallback =
        _params.FallbackHostServer.empty() ? _params.DefaultHostServer : _params.FallbackHostServer;
    hosts.push_back(fallback);
    return hosts;
}

std::shared_ptr<const PackageManifest> ResourcePackage::LoadVerified(
    const std::string& json, const std::string& signature, const std::string& version, std::string* error,
    FailureKind* kind, const std::string_view* index, bool* fromIndex, std::vector<uint8_t>* presence) const {
    FailureKind ignored{};
    FailureKind& why = kind != nullptr ? *kind : ignored;
    why = FailureKind::BadManifest;
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size());
    const auto sig = std::span(reinterpret_cast<const uint8_t*>(signature.data()), signature.size());
    // A large manifest's signature is checked beside the reading of its index (each takes
    // time in proportion to its size); nothing read is used unless the signature holds.
    constexpr std::size_t kVerifyBeside = std::size_t{256} << 10;
    bool signedOk = false;
    std::optional<PackageManifest> indexed;
    // The cache check of many bundles (what the first downloader asks) is made beside the
    // signature check too: it only looks at files, and is kept only for a believed index.
    std::vector<uint8_t> looked;
    const auto lookAtCache = [&](const std::vector<BundleInfo>& bundles) {
        if (bundles.size() < kLookBeside)
            return;
        const int files =
            ::open((CacheFolder() / "files").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (files < 0)
            return;
        looked = CachedAsDeclared(bundles, files);
        ::close(files);
    };
    if (index != nullptr && json.size() >= kVerifyBeside) {
        std::jthread verifier([&] { signedOk = Ed25519::VerifyAny(_params.PublicKeys, bytes, sig); });
        indexed = presence != nullptr ? PackageManifest::FromIndex(*index, json, lookAtCache)
                                      : PackageManifest::FromIndex(*index, json);
    } else {
        signedOk = Ed25519::VerifyAny(_params.PublicKeys, bytes, sig);
        if (signedOk && index != nullptr)
            indexed = PackageManifest::FromIndex(*index, json);
    }
    if (!signedOk) {
        *error = "manifest signature not valid for any accepted key";
        why = FailureKind::RefusedSignature;
        return nullptr;
    }
    std::shared_ptr<PackageManifest> manifest;
    if (indexed)
        manifest = std::make_shared<PackageManifest>(std::move(*indexed));
    if (fromIndex != nullptr)
        *fromIndex = manifest != nullptr;
    if (presence != nullptr && manifest && looked.size() == manifest->Bundles.size())
        *presence = std::move(looked);
    if (!manifest) {
        try {
            manifest = std::make_shared<PackageManifest>(PackageManifest::Parse(json));
        } catch (const ManifestError& e) {
            *error = e.what();
            return nullptr;
        }
    }
    if (manifest->PackageName != _packageName) {
        *error = "manifest is for package " + manifest->PackageName + ", not " + _packageName;
        return nullptr;
    }
    if (manifest->PackageVersion != version) {
        *error = "manifest is for version " + manifest->PackageVersion + ", not " + version;
        return nullptr;
    }
    return manifest;
}

// The signature is verified on every start; the saved index (when it is exactly the signed
// text) only spares the parse of the JSON. A missing or unusable index is written again.
std::shared_ptr<const PackageManifest> ResourcePackage::LoadManifestFiles(
    const fs::path& json, const std::string& version, std::string* error,
    std::vector<uint8_t>* presence) const {
    const auto text = detail::ReadFileCapped(json, kMaxManifestBytes);
    const auto sig = detail::ReadFileCapped(json.string() + ".sig", kSignatureBytes);
    if (!text || !sig) {
        *error = "no readable manifest " + json.filename().string();
        return nullptr;
    }
    const bool saved = json.parent_path() == CacheFolder() / "manifests";
    std::optional<MappedFile> index;
    if (saved)
        index.emplace(IndexPathOf(json), 2 * kMaxManifestBytes);
    bool fromIndex = false;
    auto manifest = LoadVerified(*text, *sig, version, error, nullptr, index ? index->Bytes() : nullptr,
                                 &fromIndex, presence);
    if (manifest && saved && !fromIndex) {
        std::string ignored;  // without it the next start parses again
        (void)detail::WriteFileAtomic(IndexPathOf(json), manifest->ToIndex(), &ignored);
    }
    return manifest;
}

async::Task<OperationResult> ResourcePackage::InitializeAsync(InitializeParameters parameters) {
    if (_initialized)
        co_return Fail("package " + _packageName + " is already initialized", FailureKind::NotInitialized);
    _params = std::move(parameters);
    std::string error;
    switch (_params.PlayMode) {
        case EPlayMode::HostPlayMode: {
            std::error_code ec;
            if (!_params.CacheRoot.parent_path().empty())
                fs::create_directories(_params.CacheRoot.parent_path(), ec);
            for (const fs::path& folder :
                 {_params.CacheRoot, CacheFolder(), CacheFolder() / "files", CacheFolder() / "manifests"}) {
                bool replaced = false;
                if (!MakeCacheFolder(folder, &replaced, ec))
                    co_return Fail("cannot create the cache folder " + folder.string() + ": " + ec.message(),
                                   FailureKind::DiskError);
                if (replaced)
                    PackageLog::Write(PackageLog::Level::Warning,
                                      _packageName + ": the cache folder " + folder.string() +
                                          " was a link; it was removed and made afresh");
            }
            _initialized = true;
            // The cache's active version, else the one built into the application.
            if (const auto version = detail::ReadFileCapped(CacheFolder() / "active", kMaxVersionBytes)) {
                const std::string v = TrimVersion(*version);
                if (PackageManifest::IsSafeVersion(v)) {
                    // It was complete when it became active; a bundle lost or damaged since
                    // is fetched by the next download, the rest stays loadable meanwhile.
                    // Nothing is stat-ed or hashed here.
                    std::vector<uint8_t> presence;
                    if (auto m = LoadManifestFiles(CacheFolder() / "manifests" / (v + ".json"), v, &error,
                                                   &presence)) {
                        _active = std::move(m);
                        if (!presence.empty()) {
                            _startPresence = std::move(presence);
                            _startPresenceOf = _active;
                            _startPresenceAtMs = NowMs();
                        }
                        co_return Succeed();
                    }
                }
            }
            [[fallthrough]];
        }
        case EPlayMode::OfflinePlayMode: {
            _initialized = true;
            const auto version =
                detail::ReadFileCapped(BuildinFolder() / VersionFileName(_packageName), kMaxVersionBytes);
            if (version) {
                const std::string v = TrimVersion(*version);
                if (PackageManifest::IsSafeVersion(v)) {
                    auto m =
                        LoadManifestFiles(BuildinFolder() / ManifestFileName(_packageName, v), v, &error);
                    if (m)
                        ActivateIfComplete(m);
                }
            }
            if (_params.PlayMode == EPlayMode::OfflinePlayMode && !_active) {
                _initialized = false;
                co_return Fail(
                    "no usable built-in version of " + _packageName + (error.empty() ? "" : ": " + error),
                    FailureKind::NotInitialized);
            }
            co_return Succeed();
        }
        case EPlayMode::EditorSimulateMode: {
            auto manifest = std::make_shared<PackageManifest>();
            manifest->PackageName = _packageName;
            manifest->PackageVersion = "Simulate";
            try {
                for (auto& file : ScanContentFolder(_params.SimulateContentRoot)) {
                    manifest->Assets.push_back({file.AssetPath, file.AssetType, {}});
                    _simulatedFiles[file.AssetPath] = file.File;
                }
            } catch (const std::exception& e) {
                co_return Fail(e.what(), FailureKind::NotInitialized);
            }
            _active = manifest;
            _initialized = true;
            co_return Succeed();
        }
    }
    co_return Fail("play mode not supported: " + std::to_string(static_cast<int>(_params.PlayMode)),
                   FailureKind::NotInitialized);
}

async::Task<VersionResult> ResourcePackage::UpdatePackageVersionAsync(bool appendTimeTicks,
                                                                      int timeoutSeconds) {
    // Not a coroutine itself; the initialization and busy checks happen in the millisecond form,
    // whose task is handed back.
    return UpdatePackageVersionAsyncMs(appendTimeTicks, timeoutSeconds * 1000);
}

async::Task<VersionResult> ResourcePackage::UpdatePackageVersionAsyncMs(bool appendTimeTicks, int timeoutMs) {
    RequireInitialized("UpdatePackageVersion");
    const BusyScope busy(*this, "UpdatePackageVersion");
    VersionResult result;
    if (_params.PlayMode != EPlayMode::HostPlayMode) {
        result.Status = EOperationStatus::Succeed;
        result.PackageVersion = GetPackageVersion();
        co_return result;
    }
    const std::string query = appendTimeTicks ? "?t=" + std::to_string(NowMs()) : std::string();
    auto fetched = co_await detail::FetchWithRetriesAsync(
        HostUrls(VersionFileName(_packageName) + query), kMaxVersionBytes, timeoutMs, _params.Transfer.CaFile,
        RetriesOf(_params.Transfer));
    if (fetched.Ok) {
        const std::string version = TrimVersion(fetched.Body);
        if (PackageManifest::IsSafeVersion(version)) {
            result.Status = EOperationStatus::Succeed;
            result.PackageVersion = version;
            co_return result;
        }
        fetched.Error = "not a version text";  // an answer: not asked again
        fetched.Kind = FailureKind::BadManifest;
    }
    result.Status = EOperationStatus::Failed;
    result.Error = fetched.Error;
    result.Kind = fetched.Kind;
    co_return result;
}

async::Task<OperationResult> ResourcePackage::UpdatePackageManifestAsync(std::string version,
                                                                         int timeoutSeconds) {
    return UpdatePackageManifestAsyncMs(std::move(version), timeoutSeconds * 1000);
}

async::Task<OperationResult> ResourcePackage::UpdatePackageManifestAsyncMs(std::string version,
                                                                           int timeoutMs) {
    RequireInitialized("UpdatePackageManifest");
    const BusyScope busy(*this, "UpdatePackageManifest");
    if (_params.PlayMode != EPlayMode::HostPlayMode) {
        if (version == GetPackageVersion())
            co_return Succeed();
        co_return Fail("version " + version + " is not available in this play mode", FailureKind::NotFound);
    }
    if (!PackageManifest::IsSafeVersion(version))
        co_return Fail("not a version: \"" + version + "\"", FailureKind::BadManifest);
    if (_active && _active->PackageVersion == version) {
        _pending.reset();
        co_return CheckActiveVersion();
    }
    std::string error;
    const fs::path saved = CacheFolder() / "manifests" / (version + ".json");
    std::shared_ptr<const PackageManifest> manifest = LoadManifestFiles(saved, version, &error);
    std::string json, signature;
    if (!manifest) {
        // The manifest and its signature are fetched at once: one round trip, not two.
        const std::string name = ManifestFileName(_packageName, version);
        auto bodyFetch = detail::FetchWithRetriesAsync(HostUrls(name), kMaxManifestBytes, timeoutMs,
                                                       _params.Transfer.CaFile, RetriesOf(_params.Transfer));
        auto sigFetch = detail::FetchWithRetriesAsync(HostUrls(name + ".sig"), kSignatureBytes, timeoutMs,
                                                      _params.Transfer.CaFile, RetriesOf(_params.Transfer));
        auto body = co_await std::move(bodyFetch);
        auto sig = co_await std::move(sigFetch);
        if (!body.Ok || !sig.Ok)
            co_return Fail("manifest request failed: " + (body.Ok ? sig.Error : body.Error),
                           body.Ok ? sig.Kind : body.Kind);
        FailureKind kind = FailureKind::None;
        manifest = LoadVerified(body.Body, sig.Body, version, &error, &kind);
        if (!manifest)
            co_return Fail(error, kind);  // a verified answer decides; a bad one is refused
        json = std::move(body.Body);
        signature = std::move(sig.Body);
    }
    if (manifest->Expires && NowSeconds() > *manifest->Expires)
        co_return Fail("manifest of version " + version + " expired at " + std::to_string(*manifest->Expires),
                       FailureKind::Expired);
    // The floor is what became active: a manifest that was only pending (its download
    // failed) raises nothing, so the operator can put the previous version back.
    const int64_t floor = RollbackFloor();
    if (manifest->Sequence < floor) {
        co_return Fail("rollback refused: manifest sequence " + std::to_string(manifest->Sequence) +
                           " is lower than the accepted " + std::to_string(floor),
                       FailureKind::Rollback);
    }
    if (!json.empty()) {
        if (!detail::WriteFileAtomic(saved.string() + ".sig", signature, &error) ||
            !detail::WriteFileAtomic(saved, json, &error))
            co_return Fail(error, FailureKind::DiskError);
    }
    _pending = manifest;
    if (!ActivateIfComplete(manifest)) {  // the chunk indexes a delta update plans from
        co_await delta::FetchChunkIndexes(manifest, CacheFolder() / "files", Hosts(), _params.Transfer.CaFile,
                                          timeoutMs,
                                          [this](const BundleInfo& b) { return IsBundleAvailable(b); });
    }
    co_return Succeed();
}

// The server still names the active version: it is checked as a new one would be, so a
// client is never frozen on a version whose expiry passed (or one below the floor).
OperationResult ResourcePackage::CheckActiveVersion() const {
    if (_active->Expires && NowSeconds() > *_active->Expires) {
        return Fail("the active version " + _active->PackageVersion + " expired at " +
                        std::to_string(*_active->Expires),
                    FailureKind::Expired);
    }
    const int64_t floor = AcceptedSequence();
    if (_active->Sequence < floor) {
        return Fail("rollback refused: the active version " + _active->PackageVersion + " has sequence " +
                        std::to_string(_active->Sequence) + ", lower than the accepted " +
                        std::to_string(floor),
                    FailureKind::Rollback);
    }
    return Succeed();
}

bool ResourcePackage::IsCacheFile(const fs::path& file) const {
    return file.parent_path() == CacheFolder() / "files";
}

void ResourcePackage::DiscardDamaged(const BundleInfo& bundle, const fs::path& file, const std::string& why) {
    _startPresenceOf.reset();  // it may name this file present
    _verifiedFiles.erase(file.string());
    if (IsCacheFile(file)) {
        std::error_code ec;
        fs::remove_all(file, ec);  // a link goes, not what it points to
        PackageLog::Write(PackageLog::Level::Warning, _packageName + ": the cached bundle " +
                                                          bundle.FileName + " is damaged (" + why +
                                                          "); it was removed and is downloaded again");
    } else {
        _damagedBuildin.insert(bundle.Sha256);
        PackageLog::Write(PackageLog::Level::Warning, _packageName + ": the built-in bundle " +
                                                          bundle.FileName + " is damaged (" + why +
                                                          "); it is downloaded into the cache instead");
    }
}

// Only a regular file of the declared size counts; a link (wherever it points), a file of
// another size or anything else under the bundle's name is removed, so that the download
// puts a verified file in its place.
bool ResourcePackage::CachedBundlePresent(const BundleInfo& bundle, int filesFolder) {
    struct stat st {};
    // One call per bundle, type and size together; relative to the open folder when given,
    // so the kernel walks one name instead of the whole path.
    const bool found = filesFolder >= 0
                           ? ::fstatat(filesFolder, bundle.Sha256.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                           : ::lstat((CacheFolder() / "files" / bundle.Sha256).c_str(), &st) == 0;
    if (!found)
        return false;
    std::string why;
    if (S_ISLNK(st.st_mode)) {
        why = "a symbolic link";
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (static_cast<int64_t>(st.st_size) == bundle.Size) {
        return true;
    } else {
        why = std::to_string(st.st_size) + " bytes, not " + std::to_string(bundle.Size);
    }
    DiscardDamaged(bundle, CacheFolder() / "files" / bundle.Sha256, why);
    return false;
}

ResourcePackage::Located ResourcePackage::Locate(const BundleInfo& bundle, int filesFolder) {
    if (_params.PlayMode == EPlayMode::HostPlayMode) {
        if (CachedBundlePresent(bundle, filesFolder))
            return Located::Cached;
        if (!_params.BuildinQueryServices ||
            !_params.BuildinQueryServices->QueryStreamingAssets(_packageName, bundle.FileName))
            return Located::Nowhere;
    }
    if (_damagedBuildin.count(bundle.Sha256) > 0)
        return Located::Nowhere;
    std::error_code ec;
    const auto size = fs::file_size(BuildinFolder() / bundle.FileName, ec);
    if (ec || static_cast<int64_t>(size) != bundle.Size)
        return Located::Nowhere;
    return Located::Builtin;
}

std::optional<fs::path> ResourcePackage::LocateBundle(const BundleInfo& bundle) {
    switch (Locate(bundle, -1)) {
        case Located::Cached:
            return CacheFolder() / "files" / bundle.Sha256;
        case Located::Builtin:
            return BuildinFolder() / bundle.FileName;
        case Located::Nowhere:
            break;
    }
    return std::nullopt;
}

std::FILE* ResourcePackage::OpenVerified(const BundleInfo& bundle, const fs::path& file, std::string* error,
                                         FailureKind* kind) {
    // Cache files are never followed through a link (the application's own folder may use them).
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | (IsCacheFile(file) ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int saved = errno;
        *error = "cannot open bundle " + bundle.FileName + ": " + std::strerror(saved);
        *kind = FailureKind::DiskError;
        if (saved == ELOOP) {
            DiscardDamaged(bundle, file, "a symbolic link");
            *kind = FailureKind::HashMismatch;
        }
        return nullptr;
    }
    if (_verifiedFiles.count(file.string()) == 0) {
        std::string hex;
        int64_t size = 0;
        if (!HashStream(fd, &hex, &size)) {
            *error = "cannot read bundle " + bundle.FileName + ": " + std::strerror(errno);
            *kind = FailureKind::DiskError;
            ::close(fd);
            return nullptr;
        }
        if (size != bundle.Size || hex != bundle.Sha256) {
            ::close(fd);
            const std::string why = size != bundle.Size
                                        ? std::to_string(size) + " bytes, not " + std::to_string(bundle.Size)
                                        : "SHA-256 mismatch";
            DiscardDamaged(bundle, file, why);
            *error = "bundle " + bundle.FileName + " is damaged (" + why + ")";
            *kind = FailureKind::HashMismatch;
            return nullptr;
        }
        _verifiedFiles.insert(file.string());
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            *error = "cannot read bundle " + bundle.FileName + ": " + std::strerror(errno);
            *kind = FailureKind::DiskError;
            ::close(fd);
            return nullptr;
        }
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        *error = "cannot open bundle " + bundle.FileName + ": " + std::strerror(errno);
        *kind = FailureKind::DiskError;
        ::close(fd);
    }
    return stream;
}

bool ResourcePackage::ActivateIfComplete(const std::shared_ptr<const PackageManifest>& manifest,
                                         std::string* error, const std::unordered_set<std::string>* placed) {
    for (const auto& bundle : manifest->Bundles) {
        if ((placed == nullptr || placed->count(bundle.Sha256) == 0) && !IsBundleAvailable(bundle)) {
            if (error != nullptr)
                *error = "version " + manifest->PackageVersion + " lacks the bundle " + bundle.FileName;
            return false;
        }
    }
    // Not written again when it names this version already: a start on a full disk keeps
    // the version it has.
    const fs::path activeFile = CacheFolder() / "active";
    const auto current = _params.PlayMode == EPlayMode::HostPlayMode
                             ? detail::ReadFileCapped(activeFile, kMaxVersionBytes)
                             : std::nullopt;
    if (_params.PlayMode == EPlayMode::HostPlayMode &&
        (!current || TrimVersion(*current) != manifest->PackageVersion)) {
        std::string why;
        if (!detail::WriteFileAtomic(activeFile, manifest->PackageVersion, &why)) {
            if (error != nullptr)
                *error = "cannot make version " + manifest->PackageVersion + " active: " + why;
            return false;
        }
    }
    // The rollback floor follows the version that became active. A failed write leaves the
    // floor where it was on the disk; RollbackFloor also counts the active manifest's own
    // sequence, so the next start still refuses anything below it.
    if (_params.PlayMode == EPlayMode::HostPlayMode && manifest->Sequence > AcceptedSequence()) {
        std::string why;
        (void)detail::WriteFileAtomic(CacheFolder() / "sequence", std::to_string(manifest->Sequence), &why);
    }
    // The next start reads the version from its index instead of parsing the JSON again.
    if (_params.PlayMode == EPlayMode::HostPlayMode) {
        const fs::path json = CacheFolder() / "manifests" / (manifest->PackageVersion + ".json");
        std::error_code ec;
        if (fs::exists(json, ec) && !fs::exists(IndexPathOf(json), ec)) {
            std::string why;
            (void)detail::WriteFileAtomic(IndexPathOf(json), manifest->ToIndex(), &why);
        }
    }
    if (!_active || _active->PackageVersion != manifest->PackageVersion)
        _bundles.clear();  // open ones stay alive in their handles
    _active = manifest;
    if (_pending == manifest)
        _pending.reset();
    return true;
}

std::shared_ptr<Downloader> ResourcePackage::CreateResourceDownloader(int downloadingMaxNumber,
                                                                      int failedTryAgain,
                                                                      int timeoutSeconds) {
    RequireInitialized("CreateResourceDownloader");
    const auto target = _pending ? _pending : _active;
    std::vector<DownloadItem> items;
    if (target && _params.PlayMode == EPlayMode::HostPlayMode) {
        // The launch's own bundles are verified now, so that a damaged one is fetched by
        // this download and the launch does not fail on it; the others at their first load.
        std::set<std::string> launchBundles;
        const std::vector<std::string> launchAssets =
            _launchAssetsOf ? _launchAssetsOf(*target) : std::vector<std::string>{};
        for (const auto& path : launchAssets) {
            if (const AssetInfo* asset = target->FindAsset(path))
                launchBundles.insert(asset->BundleName);
        }
        std::set<std::string> seen;
        // The presence checks name one entry of this open folder each, and make no path:
        // with many cached bundles they are most of what a launch with nothing to fetch does.
        const int files =
            ::open((CacheFolder() / "files").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The look the start took beside the signature check serves when it is of this
        // version and recent (a launch asks right after its version request); anything it
        // did not find is looked at again below.
        constexpr int64_t kStartLookMs = 1000;
        const bool startLook = _startPresenceOf == target && NowMs() - _startPresenceAtMs <= kStartLookMs;
        const std::vector<uint8_t> cached =
            startLook ? std::move(_startPresence) : CachedAsDeclared(target->Bundles, files);
        _startPresence.clear();
        _startPresenceOf.reset();
        for (std::size_t i = 0; i < target->Bundles.size(); ++i) {
            const BundleInfo& bundle = target->Bundles[i];
            bool present = false;
            if (launchBundles.count(bundle.FileName) > 0) {
                auto located = LocateBundle(bundle);
                std::string error;
                FailureKind kind = FailureKind::None;
                std::FILE* stream = located ? OpenVerified(bundle, *located, &error, &kind) : nullptr;
                if (stream != nullptr)
                    std::fclose(stream);
                else if (located)
                    located = LocateBundle(bundle);  // a damaged built-in one is no longer found
                present = located.has_value();
            } else {
                // Anything but a cached file of its size is looked at again here, where a
                // wrong one is removed and a built-in one is found.
                present = cached[i] != 0 || Locate(bundle, files) != Located::Nowhere;
            }
            if (present || !seen.insert(bundle.Sha256).second)
                continue;
            DownloadItem item;
            item.FileName = bundle.FileName;
            item.RemotePath = bundle.FileName;
            item.Size = bundle.Size;
            item.Sha256 = bundle.Sha256;
            item.FinalPath = CacheFolder() / "files" / bundle.Sha256;
            // Beside the final name: moving it in is a rename within one folder.
            item.TempPath = CacheFolder() / "files" / (bundle.Sha256 + ".part");
            items.push_back(std::move(item));
        }
        if (files >= 0)
            ::close(files);
    }
    if (!items.empty()) {
        // A delta is planned from a kept chunk index: without any (a first install) there is
        // nothing to plan, and the indexes come with the download instead.
        const fs::path filesFolder = CacheFolder() / "files";
        if (delta::KeepsAnyIndex(filesFolder))
            delta::PlanCacheDeltas(items, *target, filesFolder, _packageName);
        else
            delta::AddChunkIndexItems(items, *target, filesFolder);
    }
    DownloaderOptions options = _params.Transfer;
    options.MaxParallel = downloadingMaxNumber;
    options.FailedTryAgain = failedTryAgain;
    options.TimeoutSeconds = timeoutSeconds;
    // The downloader verified what it fetched: those files need no second hash, and the
    // activation after a successful download does not look for them again.
    std::vector<std::string> fetched;
    std::unordered_set<std::string> placed;
    fetched.reserve(items.size());
    for (const auto& item : items) {
        if (item.Optional)
            continue;
        fetched.push_back(item.FinalPath.string());
        if (IsCacheFile(item.FinalPath) && item.FinalPath.filename() == item.Sha256)
            placed.insert(item.Sha256);
    }
    auto downloader = std::make_shared<Downloader>(std::move(items), Hosts(), options);
    downloader->OnCompleted = [weak = weak_from_this(), target, activate = target && target != _active,
                               fetched = std::move(fetched), placed = std::move(placed)](bool ok) {
        std::string error;
        auto self = weak.lock();
        if (!self || !ok)
            return error;
        self->_verifiedFiles.insert(fetched.begin(), fetched.end());
        if (activate)
            self->ActivateIfComplete(target, &error, &placed);
        return error;
    };
    return downloader;
}

void ResourcePackage::SetLaunchAssets(std::vector<std::string> assetPaths) {
    _launchAssetsOf = [paths = std::move(assetPaths)](const PackageManifest&) { return paths; };
}

AssetInfo ResourcePackage::GetAssetInfo(const std::string& assetPath) const {
    if (_active) {
        if (const AssetInfo* info = _active->FindAsset(assetPath))
            return *info;
    }
    return {};
}

std::shared_ptr<ResourcePackage::OpenBundle> ResourcePackage::OpenBundleFor(const BundleInfo& bundle,
                                                                            std::string* error,
                                                                            FailureKind* kind) {
    if (const auto it = _bundles.find(bundle.FileName); it != _bundles.end())
        return it->second;
    const auto path = LocateBundle(bundle);
    if (!path) {
        *error = "bundle " + bundle.FileName + " is not on the device";
        *kind = FailureKind::NotFound;
        return nullptr;
    }
    uint64_t offset = 0;
    if (bundle.Encrypted) {
        if (!_params.DecryptionServices) {
            *error = "bundle " + bundle.FileName + " is encrypted and there is no decryption service";
            *kind = FailureKind::BadBundle;
            return nullptr;
        }
        offset = _params.DecryptionServices->LoadFromFileOffset({bundle.FileName, path->string()});
    }
    std::FILE* stream = OpenVerified(bundle, *path, error, kind);
    if (stream == nullptr)
        return nullptr;
    auto file = BundleFile::Open(stream, bundle.FileName, offset, error);
    if (!file) {
        *kind = FailureKind::BadBundle;
        return nullptr;
    }
    auto open = std::make_shared<OpenBundle>();
    open->file = std::move(file);
    _bundles.emplace(bundle.FileName, open);
    return open;
}

async::Task<std::shared_ptr<AssetHandle>> ResourcePackage::LoadAssetAsync(const std::string& assetPath) {
    // A package whose initialization failed (offline without a built-in version, a
    // simulation without its folder) is a run-time state the game meets, not a programming
    // error: the load fails like any other, with its kind.
    if (!_initialized) {
        const std::string error =
            "cannot load " + assetPath + ": package " + _packageName + " is not initialized";
        PackageLog::Write(PackageLog::Level::Error, error);
        co_return std::make_shared<Handle>(AssetInfo{}, error, FailureKind::NotInitialized);
    }
    const AssetInfo* info = _active ? _active->FindAsset(assetPath) : nullptr;
    if (info == nullptr)
        co_return std::make_shared<Handle>(AssetInfo{}, "no asset " + assetPath + " in " + _packageName,
                                           FailureKind::NotFound);
    std::string error;
    FailureKind kind = FailureKind::None;
    if (_params.PlayMode == EPlayMode::EditorSimulateMode) {
        const auto text = detail::ReadFileCapped(_simulatedFiles.at(assetPath), INT64_MAX);
        if (!text)
            co_return std::make_shared<Handle>(*info, "cannot read " + _simulatedFiles.at(assetPath).string(),
                                               FailureKind::DiskError);
        co_return std::make_shared<Handle>(*info, nullptr, std::vector<uint8_t>(text->begin(), text->end()));
    }
    const BundleInfo* bundle = _active->FindBundle(info->BundleName);
    auto open = OpenBundleFor(*bundle, &error, &kind);
    if (!open)
        co_return std::make_shared<Handle>(*info, error, kind);
    EntryBytes entry = open->file->Read(assetPath);
    if (!entry.Bytes)
        co_return std::make_shared<Handle>(*info, entry.Error, entry.Kind);
    co_return std::make_shared<Handle>(*info, std::move(open), std::move(*entry.Bytes));
}

void ResourcePackage::UnloadUnusedAssets() {
    // A count of 1 is the map's own reference. Reading the count this way relies on the package
    // being used from a single thread.
    std::erase_if(_bundles, [](const auto& entry) { return entry.second.use_count() == 1; });
}

std::size_t ResourcePackage::LoadedBundleCount() const {
    return _bundles.size();
}

std::size_t ResourcePackage::ClearUnusedCacheFiles() {
    RequireInitialized("ClearUnusedCacheFiles");
    if (_params.PlayMode != EPlayMode::HostPlayMode)
        return 0;
    // Cleared for this version, and no entry of "files" or "manifests" added, removed or
    // renamed since (their change times and identities say so): there is nothing to find,
    // and with many cached bundles the listing is a large part of a launch.
    const bool settled = _active && !_pending;
    const fs::path sweptFile = CacheFolder() / kSweptFile;
    if (settled) {
        const auto swept = detail::ReadFileCapped(sweptFile, 4096);
        const std::string stamp = SweepStamp();
        if (swept && !stamp.empty() && *swept == stamp)
            return 0;
    }
    std::set<std::string> hashes, versions;
    for (const auto& m : {_active, _pending}) {
        if (!m)
            continue;
        versions.insert(m->PackageVersion);
        for (const auto& b : m->Bundles)
            hashes.insert(b.Sha256);
    }
    std::size_t removed = 0;
    std::error_code ec;
    auto sweep = [&](const fs::path& folder, auto keep) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (keep(name))
                continue;
            std::error_code rm;
            if (fs::remove(it->path(), rm))
                ++removed;
        }
    };
    // "<sha256>", and "<sha256>.part" (with its ".etag") of a referenced bundle stay.
    sweep(CacheFolder() / "files",
          [&](const std::string& name) { return hashes.count(name.substr(0, 64)) > 0; });
    sweep(CacheFolder() / "manifests", [&](const std::string& name) {
        for (const char* suffix : {".json", ".index"}) {
            const auto dot = name.rfind(suffix);
            if (dot != std::string::npos && versions.count(name.substr(0, dot)) > 0)
                return true;
        }
        return false;
    });
    if (const std::string stamp = SweepStamp(); settled && !ec && !stamp.empty()) {
        std::string ignored;  // without it the next clearing looks again
        (void)detail::WriteFileAtomic(sweptFile, stamp, &ignored);
    }
    return removed;
}

// The active version and, for "files" and "manifests", the folder's inode and the time of
// its last change (any entry added, removed or renamed changes it; it cannot be set back).
// Empty, so the clearing lists the folders, when one is missing or changed less than
// 100 ms ago: a file system whose time stamps advance in ticks of a few milliseconds could
// give a change right after this look the time it reports now. (Where a change is missed
// all the same, an unreferenced file waits for the next clearing; none is ever read.)
std::string ResourcePackage::SweepStamp() const {
    constexpr int64_t kSettledNs = 100'000'000;
    std::string stamp = _active ? _active->PackageVersion : std::string();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    for (const char* folder : {"files", "manifests"}) {
        struct stat st {};
        if (::lstat((CacheFolder() / folder).c_str(), &st) != 0 || ns(now) - ns(st.st_ctim) < kSettledNs)
            return {};
        stamp += "\n" + std::to_string(st.st_ino) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
                 std::to_string(st.st_ctim.tv_nsec);
    }
    return stamp;
}

}  // namespace assetpkg
