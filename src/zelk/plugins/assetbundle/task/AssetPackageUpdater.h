// Brings one package up to date: asks the content server for its current version, installs
// the signed manifest of that version, and downloads the bundles missing on the device.
// Used by HotfixAssetPackages, one updater per package.
//
//   AssetPackageUpdater updater("DefaultPackage", [](int64_t bytes, int32_t count) {...});
//   if (co_await updater.Initialize()) { ...updater.TotalDownloadBytes()...; co_await updater.Download(); }
//
// Logs (engine log) the exact lines of each step; failures are logged at error level with
// the package's name and the failing layer's own error, kept as `LastFailure`, and turned
// into false. Thread affinity: main thread only; the progress callback runs there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "async/Task.h"
#include "platform/assetpkg/Downloader.h"
#include "platform/assetpkg/ResourcePackage.h"

namespace zelk::client::plugins::assetbundle {

class AssetPackageUpdater {
public:
    /// Called as bytes arrive with what this package has downloaded so far (bytes, files).
    using ProgressCallback = std::function<void(int64_t currentBytes, int32_t currentCount)>;

    /// Time-out of the version and manifest requests and of each transfer, in
    /// milliseconds (60 s; development tools and tests may lower it).
    static inline int RequestTimeoutMs = 60000;

    /// Looks the package up in the asset system now: one not created by then, or not yet
    /// initialized when `Initialize` runs, makes that fail. The callback may be empty.
    AssetPackageUpdater(std::string packageName, ProgressCallback downloadProgressCallback);
    ~AssetPackageUpdater();
    AssetPackageUpdater(const AssetPackageUpdater&) = delete;
    AssetPackageUpdater& operator=(const AssetPackageUpdater&) = delete;

    /// The application's end: cancels the download of every updater and waits until its
    /// transfer thread has stopped (so none outlives the dispatcher it reports to). Their
    /// Download() operations then never complete; what was verified stays in the cache.
    static void CancelDownloads();

    /// The package this updater brings up to date.
    std::string PackageName;

    /// Requests the current version, installs its manifest and measures what is missing.
    /// False (logged) for a package that is missing or not initialized, or when either
    /// request fails or times out.
    async::Task<bool> Initialize();
    /// Downloads the missing bundles; true when they all arrived, and at once when nothing
    /// is missing or `Initialize` has not succeeded. Each failed file is logged. On success
    /// the cache files of older versions are deleted (a failed run keeps everything).
    async::Task<bool> Download();

    /// Files missing on the device, as measured by `Initialize`; 0 before it succeeded.
    int32_t TotalDownloadCount() const { return _downloadHandle ? _downloadHandle->TotalDownloadCount() : 0; }
    /// Their bytes; 0 before `Initialize` succeeded.
    int64_t TotalDownloadBytes() const { return _downloadHandle ? _downloadHandle->TotalDownloadBytes() : 0; }

    /// Why the last `Initialize` or `Download` failed: the kind (None while the failing
    /// layer gives none), its error text, and the bytes the download still needed.
    struct Failure {
        std::string Package;                                       ///< The package that failed.
        assetpkg::FailureKind Kind = assetpkg::FailureKind::None;  ///< The failure's kind.
        std::string Error;                                         ///< The failing layer's text.
        int64_t BytesLeft = 0;  ///< Bytes not downloaded yet when the download failed.
    };
    /// The last failure; empty `Error` while nothing failed.
    const Failure& LastFailure() const { return _failure; }

private:
    void ClearOldVersions();

    std::shared_ptr<assetpkg::ResourcePackage> _resourcePackage;
    std::shared_ptr<assetpkg::Downloader> _downloadHandle;
    ProgressCallback _downloadProgressCallback;
    Failure _failure;
    int64_t _currentBytes = 0;
};

}  // namespace zelk::client::plugins::assetbundle
