#include "zelk/plugins/assetbundle/task/AssetPackageUpdater.h"

#include <algorithm>
#include <vector>

#include "platform/assetpkg/AssetSystem.h"
#include "platform/engine/app/Debug.h"

namespace zelk::client::plugins::assetbundle {

namespace {

// The updaters alive, for CancelDownloads (main thread only). Never destroyed: updaters
// held by suspended operations may end during the process's static destruction.
std::vector<AssetPackageUpdater*>& LiveUpdaters() {
    static auto* updaters = new std::vector<AssetPackageUpdater*>();
    return *updaters;
}

}  // namespace

AssetPackageUpdater::AssetPackageUpdater(std::string packageName, ProgressCallback downloadProgressCallback)
    : PackageName(std::move(packageName)), _downloadProgressCallback(std::move(downloadProgressCallback)) {
    _resourcePackage = assetpkg::AssetSystem::TryGetPackage(PackageName);
    LiveUpdaters().push_back(this);
}

AssetPackageUpdater::~AssetPackageUpdater() {
    std::erase(LiveUpdaters(), this);
}

void AssetPackageUpdater::CancelDownloads() {
    for (AssetPackageUpdater* updater : LiveUpdaters()) {
        if (auto downloader = std::move(updater->_downloadHandle)) {
            downloader->Cancel();
            // The updater held the only reference: the downloader's end joins its thread.
        }
    }
}

// Once a version is complete, the files of the versions before it only take room on the
// device: each update would otherwise leave its predecessor's bundles in the cache. Bundles
// already open stay readable (they are read into memory when opened).
void AssetPackageUpdater::ClearOldVersions() {
    const std::size_t removed = _resourcePackage->ClearUnusedCacheFiles();
    if (removed > 0)
        engine::Debug::Log(PackageName + ": removed " + std::to_string(removed) + " files of older versions");
}

async::Task<bool> AssetPackageUpdater::Initialize() {
    _failure = {};
    if (!_resourcePackage || !_resourcePackage->IsInitialized()) {
        engine::Debug::LogError("Invalid package: " + PackageName);
        _failure = {PackageName, assetpkg::FailureKind::NotInitialized,
                    "the package " + PackageName + " is not initialized"};
        co_return false;
    }
    engine::Debug::Log(PackageName + ": Local version: " + _resourcePackage->GetPackageVersion());
    const int timeoutMs = RequestTimeoutMs;
    const auto version = co_await _resourcePackage->UpdatePackageVersionAsyncMs(true, timeoutMs);
    if (!version.Succeeded()) {
        engine::Debug::LogError(PackageName + ": Update package version failed: " + version.Error);
        _failure = {PackageName, version.Kind, version.Error};
        co_return false;
    }
    engine::Debug::Log(PackageName + ": Remote version: " + version.PackageVersion);
    const auto manifest =
        co_await _resourcePackage->UpdatePackageManifestAsyncMs(version.PackageVersion, timeoutMs);
    if (!manifest.Succeeded()) {
        engine::Debug::LogError(PackageName + ": Update package manifest failed: " + manifest.Error);
        _failure = {PackageName, manifest.Kind, manifest.Error};
        co_return false;
    }
    _downloadHandle =
        _resourcePackage->CreateResourceDownloader(2147483647, 3, std::max(1, (timeoutMs + 999) / 1000));
    co_return true;
}

async::Task<bool> AssetPackageUpdater::Download() {
    if (!_downloadHandle)
        co_return true;
    if (_downloadHandle->TotalDownloadCount() == 0) {  // a delta may plan 0 bytes for a file
        ClearOldVersions();
        co_return true;
    }
    _failure = {};
    _currentBytes = 0;
    _downloadHandle->OnDownloadProgress = [this](int, int currentCount, int64_t, int64_t currentBytes) {
        _currentBytes = currentBytes;
        if (_downloadProgressCallback)
            _downloadProgressCallback(currentBytes, currentCount);
    };
    _downloadHandle->OnDownloadError = [name = PackageName](const std::string& fileName,
                                                            const std::string& error) {
        engine::Debug::LogError(name + ": file " + fileName + " download failed: " + error);
    };
    const bool ok = co_await _downloadHandle->BeginDownload();
    if (ok) {
        engine::Debug::Log(PackageName + " 热更下载成功...当前版本：" +
                           _resourcePackage->GetPackageVersion());
        ClearOldVersions();
        co_return true;
    }
    if (!_downloadHandle) {  // cancelled by CancelDownloads: the application is ending
        _failure = {PackageName, assetpkg::FailureKind::Cancelled, "cancelled"};
        co_return false;
    }
    // The downloader's own reason (a file that failed for good, a version that could not
    // be made active) is the one a player's log must show.
    const std::string error = _downloadHandle->Error();
    engine::Debug::LogError(PackageName + " 下载失败: " + error);
    _failure = {PackageName, _downloadHandle->ErrorKind(), error,
                std::max<int64_t>(0, _downloadHandle->TotalDownloadBytes() - _currentBytes)};
    co_return false;
}

}  // namespace zelk::client::plugins::assetbundle
