// `ResourcePackage`: one named, versioned package of asset bundles. Host play mode keeps a
// cache per package in the data folder, fills it from the content server and from the
// application's built-in files; offline mode reads only built-in files; editor simulation
// reads assets straight from a content source folder, without bundles.
//
//   auto pkg = assetpkg::AssetSystem::CreatePackage("DefaultPackage");
//   co_await pkg->InitializeAsync(params);                       // loads the active version
//   auto version = co_await pkg->UpdatePackageVersionAsync(true, 60);
//   auto manifest = co_await pkg->UpdatePackageManifestAsync(version.PackageVersion, 60);
//   auto downloader = pkg->CreateResourceDownloader(2147483647, 3, 60);
//   bool ok = co_await downloader->BeginDownload();              // activates the new version
//   auto handle = co_await pkg->LoadAssetAsync("Assets/GameRes/UI/Login");
//   ... handle->Bytes() ...; handle->Release();
//
// Content server layout (every path below a host):
//   <package>.version                 the current version text
//   <package>_<version>.json          the manifest (PackageManifest)
//   <package>_<version>.json.sig      its raw 64-byte Ed25519 signature
//   <bundle file name>                every bundle (names carry their hash, so versions coexist)
//   <bundle file name>.chunks         its chunk index, when the manifest names one (delta updates:
//                                     the bundle is then also read with range requests)
// The version request adds "?t=<ms>" when asked to defeat caches. The version file is read
// up to 256 bytes, the manifest up to 16 MiB, the signature up to 64 bytes: more is an error.
//
// Cache layout ("<CacheRoot>/<package>/"): "files/<sha256>" verified bundles,
// "files/<sha256>.chunks" their chunk indexes (checked against the manifest when fetched;
// a delta update plans from them, delta/CacheDeltas.h), "files/<sha256>.part" partial
// downloads and "files/<sha256>.part.delta" partial delta assemblies, "manifests/<version>.json" with ".sig"
// and ".index" (the manifest in a compact form, written when the version becomes active; a start verifies the
// signature of the JSON and uses the index only when it is exactly that text, which spares the parse),
// "active" (the active version, replaced by an atomic rename), "sequence" (the highest sequence of a
// version that became active: the rollback floor) and "swept" (the active version and the change times of
// "files" and "manifests" when ClearUnusedCacheFiles last listed them: unchanged, it does not list them
// again). `InitializeAsync` makes "<CacheRoot>", the package's folder, "files" and "manifests" real folders:
// one found as a link is removed (never followed) and made afresh, so the cache writes nothing outside the
// data folder.
//
// Trust: a manifest is accepted only when any accepted public key verifies its signature,
// it names this package and the version asked for, it has not expired, and its sequence is
// not lower than that of any version that became active (a manifest that was only pending,
// its download failed, raises no floor: the previous release can be put back). An accepted manifest becomes
// the *pending* version; it becomes active in one step (the "active" rename) once every bundle it lists is
// present in the cache or among the built-in files (see below), which is at once when nothing is missing,
// else when its downloader succeeds. Until then the previous version stays active and loadable. Loads read
// only bundles of the active manifest whose SHA-256 matches it; cache files are named by their hash and
// manifest names never form a path.
//
// The cache is checked, not believed: a cached or built-in bundle counts as present by its
// size (a link or a file of another size in the cache is removed at once), and is hashed
// before its first use in each process: the launch's own bundles (`SetLaunchAssets`) when a
// downloader is created, so a damaged one is fetched by that download, every other one in
// the read that opens it for its first load, a damaged one failing that load and being
// fetched by the next download. Nothing hashes the whole cache at start-up.
//
// Errors: operations report run-time failures as results with an error text (never
// throwing for bad input from the network or the disk); calling an operation other than a
// load before `InitializeAsync` succeeded, or starting a version or manifest update while one runs, is
// a programming error (std::logic_error). The package must outlive its operations (the
// registry keeps packages for the process).
//
// Thread affinity: main thread only. Network results resume on the awaiting thread's
// dispatcher. Asset loads read the bundle synchronously and return completed tasks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "async/Task.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Downloader.h"
#include "platform/assetpkg/FailureKind.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/assetpkg/Services.h"

namespace assetpkg {

/// Where a package's content comes from; see the banner.
enum class EPlayMode : int { EditorSimulateMode = 0, HostPlayMode = 1, OfflinePlayMode = 2 };

/// What InitializeAsync takes; the fields a mode does not use are ignored.
struct InitializeParameters {
    EPlayMode PlayMode = EPlayMode::HostPlayMode;  ///< Where content comes from.
    /// Reads encrypted bundles; null: an encrypted bundle fails to load.
    std::shared_ptr<IDecryptionServices> DecryptionServices;
    /// Host mode: which bundles are built in; null: none is, every bundle comes from the cache.
    std::shared_ptr<IBuildinQueryServices> BuildinQueryServices;
    std::string DefaultHostServer;   ///< Host mode: URL prefix of the content server, no trailing '/'.
    std::string FallbackHostServer;  ///< Host mode: asked after the default fails; empty: the default.
    /// Where the package caches live (host mode): "<CacheRoot>/<package>/".
    std::filesystem::path CacheRoot;
    /// The application's built-in files folder: "<BuildinRoot>/<package>/<file>". Offline
    /// mode also reads the package's version, manifest and signature from there.
    std::filesystem::path BuildinRoot;
    /// Editor simulation: the content source folder, read as "Assets/GameRes/" + path.
    std::filesystem::path SimulateContentRoot;
    /// Keys that may sign manifests (several for rotation). Empty: nothing verifies.
    std::vector<PublicKey> PublicKeys;
    /// Transfer rules of the downloaders this package creates (count, retries and timeout
    /// come from `CreateResourceDownloader`). The version, manifest and signature requests
    /// keep its retries, back-off and minimum rate too: an attempt slower than the rate over
    /// its window fails and the next one goes to the other host.
    DownloaderOptions Transfer;
};

/// An operation's state; results are returned only as Succeed or Failed.
enum class EOperationStatus : int { None = 0, Processing = 1, Succeed = 2, Failed = 3 };

/// The outcome of a package operation.
struct OperationResult {
    EOperationStatus Status = EOperationStatus::None;  ///< Succeed or Failed once returned.
    std::string Error;                                 ///< Why it failed; empty on success.
    FailureKind Kind = FailureKind::None;              ///< The kind of the failure; None on success.
    /// Whether Status is Succeed.
    bool Succeeded() const { return Status == EOperationStatus::Succeed; }
};

/// The outcome of a version request.
struct VersionResult : OperationResult {
    std::string PackageVersion;  ///< The version the server names; empty on failure.
};

/// A loaded asset and the package's claim on its bundle: while any handle of a bundle is
/// held, `UnloadUnusedAssets` keeps the bundle open. `Release` is idempotent; dropping the
/// last reference releases too.
class AssetHandle {
public:
    virtual ~AssetHandle() = default;
    /// Whether the asset loaded; LastError says why not.
    virtual bool IsValid() const = 0;
    /// Why the load failed; empty when valid.
    virtual const std::string& LastError() const = 0;
    /// The kind of the failure (NotFound, HashMismatch, BadBundle, NotInitialized, ...);
    /// None when valid.
    virtual FailureKind Failure() const = 0;
    /// The asset's manifest entry; an empty AssetPath when the path was not in the manifest.
    virtual const AssetInfo& GetAssetInfo() const = 0;
    /// The asset's bytes (empty when not valid).
    virtual const std::vector<uint8_t>& Bytes() const = 0;
    /// Drops the claim on the bundle; Bytes() stays readable.
    virtual void Release() = 0;
};

class ResourcePackage : public std::enable_shared_from_this<ResourcePackage> {
public:
    /// An uninitialized package; a name that is not a plain file name throws
    /// std::invalid_argument. AssetSystem::CreatePackage makes and registers one.
    explicit ResourcePackage(std::string packageName);
    ~ResourcePackage();
    ResourcePackage(const ResourcePackage&) = delete;
    ResourcePackage& operator=(const ResourcePackage&) = delete;

    /// The name given at construction.
    const std::string& PackageName() const { return _packageName; }

    /// Takes the parameters and loads the active version (host: the cache's active manifest,
    /// verified again; else the built-in one; offline: the built-in one; simulation: a
    /// manifest made by scanning the content folder). A package without any version yet
    /// succeeds with an empty version. Fails for an unknown mode or a mode without its
    /// services.
    async::Task<OperationResult> InitializeAsync(InitializeParameters parameters);
    /// Whether InitializeAsync has succeeded.
    bool IsInitialized() const { return _initialized; }
    /// The mode last given to InitializeAsync (host mode before any).
    EPlayMode PlayMode() const { return _params.PlayMode; }

    /// The active version; empty when there is none.
    std::string GetPackageVersion() const;
    /// The verified manifest of the active version; null when there is none.
    std::shared_ptr<const PackageManifest> ActiveManifest() const { return _active; }

    /// Asks the content server for the current version (host mode; other modes answer the
    /// active version). A failure that may pass (no answer, a 5xx, 408 or 429) is asked
    /// again as the downloader retries bundles: `Transfer.FailedTryAgain` more times after
    /// the back-off of `Transfer.RetryDelayMs`, alternating between the default host (first)
    /// and the fallback; a definite answer (another status, a body over its cap) is not
    /// asked again of that host (the other host still is). The time-out bounds each attempt, and all of them
    /// together to the time-out once per host. The manifest and its signature are fetched the same way.
    async::Task<VersionResult> UpdatePackageVersionAsync(bool appendTimeTicks, int timeoutSeconds);
    /// As UpdatePackageVersionAsync, with the time-out in milliseconds.
    async::Task<VersionResult> UpdatePackageVersionAsyncMs(bool appendTimeTicks, int timeoutMs);
    /// Downloads, verifies and saves the manifest of `version` as the pending version, and
    /// activates it at once when nothing it needs is missing. When `version` is the active
    /// one, its manifest is checked again: expired (Kind Expired) or below the rollback floor
    /// (Kind Rollback) fails the update.
    async::Task<OperationResult> UpdatePackageManifestAsync(std::string version, int timeoutSeconds);
    /// As UpdatePackageManifestAsync, with the time-out in milliseconds.
    async::Task<OperationResult> UpdatePackageManifestAsyncMs(std::string version, int timeoutMs);

    /// A downloader for every bundle of the pending (else the active) version that is
    /// neither in the cache nor built in (present by its size; the bundles of the launch
    /// assets, `SetLaunchAssets`, are hashed here, a damaged one counting as missing). It
    /// succeeds only once that version is active (one it cannot activate fails it). Never
    /// null: with nothing missing its totals are 0 and it succeeds at once.
    std::shared_ptr<Downloader> CreateResourceDownloader(int downloadingMaxNumber, int failedTryAgain,
                                                         int timeoutSeconds);

    /// Names the assets the launch itself needs (the code, the entry object), as manifest
    /// paths ("Assets/GameRes/..."). Their bundles are verified by their SHA-256 when a
    /// downloader is created, so that a damaged cached (or built-in) one is removed and
    /// fetched by that same download, with one warning naming it. Every other bundle is
    /// verified when it is first opened. Paths the manifest lacks are ignored.
    void SetLaunchAssets(std::vector<std::string> assetPaths);
    /// The launch's assets of a manifest, for a launch whose list is known only from the
    /// manifest itself (the content names its own code): called on the main thread with the
    /// manifest a downloader is created for (the newly accepted one, else the active one).
    using LaunchAssetsOf = std::function<std::vector<std::string>(const PackageManifest& manifest)>;
    /// As SetLaunchAssets, with the list asked of `assetsOf` each time a downloader is
    /// created; an empty function names none. Replaces a list set before.
    void SetLaunchAssetsOf(LaunchAssetsOf assetsOf) { _launchAssetsOf = std::move(assetsOf); }

    /// The asset of the active manifest at `assetPath`; an empty `AssetPath` when absent.
    AssetInfo GetAssetInfo(const std::string& assetPath) const;
    /// Loads the asset's bytes from its bundle. Always a handle; `IsValid` says whether it
    /// loaded (an unknown path, a missing or damaged bundle give an invalid one). A bundle
    /// is verified by its SHA-256 at its first opening in the process, in the same read
    /// that opens it; a damaged one fails the load with its file name (HashMismatch), is
    /// removed from the cache (a built-in one is no longer used) and the next downloader
    /// fetches it. A package that is not initialized (its initialization failed) gives an
    /// invalid handle of kind NotInitialized and logs an error.
    async::Task<std::shared_ptr<AssetHandle>> LoadAssetAsync(const std::string& assetPath);
    /// Closes bundles that no handle holds.
    void UnloadUnusedAssets();
    /// Open bundle archives (loaded bundles).
    std::size_t LoadedBundleCount() const;
    /// Deletes cache files that neither the active nor the pending version references,
    /// and their stale partial downloads. Returns how many files were removed. A cache
    /// already cleared for the active version whose "files" and "manifests" folders have
    /// not changed since (no entry added, removed or renamed: their change times say so)
    /// is not listed again: 0.
    std::size_t ClearUnusedCacheFiles();

    /// The package's cache folder (host mode).
    std::filesystem::path CacheFolder() const;
    /// The highest sequence of a version that became active, as saved (0 before any).
    int64_t AcceptedSequence() const;

private:
    struct OpenBundle;
    class Handle;
    class BusyScope;

    std::vector<std::string> Hosts() const;
    /// `path` below the default host, then below the fallback when it is another.
    std::vector<std::string> HostUrls(const std::string& path) const;
    std::filesystem::path BuildinFolder() const;
    /// The bundle's file, in the cache (present with its declared size; anything else there
    /// is removed) or among the built-in files (its declared size, not found damaged).
    /// Nothing is hashed here.
    std::optional<std::filesystem::path> LocateBundle(const BundleInfo& bundle);
    /// Where LocateBundle finds the bundle, without making its path.
    enum class Located { Nowhere, Cached, Builtin };
    /// As LocateBundle; `filesFolder`, when not negative, is the cache's "files" folder
    /// opened, which the cache check then names the file in.
    Located Locate(const BundleInfo& bundle, int filesFolder);
    bool CachedBundlePresent(const BundleInfo& bundle, int filesFolder);
    /// The active version and the identity and change time of the cache's "files" and
    /// "manifests" folders; empty when one cannot be read or changed in the last 100 ms.
    std::string SweepStamp() const;
    /// The bundle's file opened for reading at its start, verified by SHA-256 unless it was
    /// already in this process; null (and `*error`, `*kind`) otherwise, a damaged file then
    /// discarded.
    std::FILE* OpenVerified(const BundleInfo& bundle, const std::filesystem::path& file, std::string* error,
                            FailureKind* kind);
    /// Forgets a damaged bundle file: removed from the cache, or marked unusable when built
    /// in; logs one warning naming it.
    void DiscardDamaged(const BundleInfo& bundle, const std::filesystem::path& file, const std::string& why);
    bool IsCacheFile(const std::filesystem::path& file) const;
    bool IsBundleAvailable(const BundleInfo& bundle) { return LocateBundle(bundle).has_value(); }
    /// Makes `manifest` the active version when every bundle it lists is available; false
    /// (and `*error` when given) otherwise. The bundles whose SHA-256 is in `placed` were
    /// just verified and put in the cache by a download: they count as available without
    /// being looked at again.
    bool ActivateIfComplete(const std::shared_ptr<const PackageManifest>& manifest,
                            std::string* error = nullptr,
                            const std::unordered_set<std::string>* placed = nullptr);
    /// A saved or built-in manifest, verified again; null (and `*error`, `*kind` when given)
    /// otherwise. An `index` that is exactly `json` spares its parse (`*fromIndex` says
    /// whether it did).
    std::shared_ptr<const PackageManifest> LoadVerified(const std::string& json, const std::string& signature,
                                                        const std::string& version, std::string* error,
                                                        FailureKind* kind = nullptr,
                                                        const std::string_view* index = nullptr,
                                                        bool* fromIndex = nullptr,
                                                        std::vector<uint8_t>* presence = nullptr) const;
    /// The lowest sequence a manifest may have: the highest of the versions that became
    /// active (the saved floor, and the active manifest's own).
    int64_t RollbackFloor() const;
    /// Fails (Expired, Rollback) when the active manifest has expired or lies below the floor.
    OperationResult CheckActiveVersion() const;
    /// `presence`, when given, receives the cache check of a large index's bundles (as
    /// CreateResourceDownloader makes it), made while the manifest is verified; empty when
    /// none was made or the manifest did not come from the index.
    std::shared_ptr<const PackageManifest> LoadManifestFiles(const std::filesystem::path& json,
                                                             const std::string& version, std::string* error,
                                                             std::vector<uint8_t>* presence = nullptr) const;
    std::shared_ptr<OpenBundle> OpenBundleFor(const BundleInfo& bundle, std::string* error,
                                              FailureKind* kind);
    void RequireInitialized(const char* operation) const;

    std::string _packageName;
    InitializeParameters _params;
    bool _initialized = false;
    bool _busy = false;
    std::shared_ptr<const PackageManifest> _active;
    std::shared_ptr<const PackageManifest> _pending;
    std::map<std::string, std::shared_ptr<OpenBundle>> _bundles;  // by bundle file name
    std::set<std::string> _verifiedFiles;                         // paths hashed in this process
    std::set<std::string> _damagedBuildin;                        // by sha256
    LaunchAssetsOf _launchAssetsOf;
    // The cache check of the active version's bundles made at the start, for the first
    // downloader shortly after it; dropped when used, when a file is discarded, or when old.
    std::vector<uint8_t> _startPresence;
    std::shared_ptr<const PackageManifest> _startPresenceOf;
    int64_t _startPresenceAtMs = 0;
    std::map<std::string, std::filesystem::path> _simulatedFiles;  // by asset path
};

}  // namespace assetpkg
