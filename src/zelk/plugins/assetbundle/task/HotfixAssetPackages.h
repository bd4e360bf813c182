// The hot-update download task: for its packages (one, "DefaultPackage"), first brings
// every version and manifest up to date and measures what is missing, posts
// `NeedHotfixEvent` with the totals and waits for `BeginDownloadPackageEvent`; then
// downloads the packages one after another, posting `DownloadingPackageEvent` as bytes
// arrive. Run() completes with true when every package is up to date, false at the first
// package that fails (after its error line; later packages are not touched).
//
//   HotfixAssetPackages task(LaunchTaskOrder::CheckHotfixUpdate);
//   bool ok = co_await task.Run();     // someone posts BeginDownloadPackageEvent meanwhile
//
// Needs the EventManager module. A run is made once; a retry makes a new object. The
// object must outlive its Run(). Thread affinity: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zelk/core/base/Delegate.h"
#include "zelk/core/tasks/ITask.h"
#include "zelk/plugins/assetbundle/task/AssetPackageUpdater.h"

namespace zelk::client {
class IEventMessage;
}

namespace zelk::client::plugins::assetbundle {

/// A content update run whose failure can be asked: the launch's update task and the
/// stand-ins of tools and tests.
class IPackageUpdate : public core::ITask {
public:
    /// Why the last Run() completed with false; an empty `Error` while nothing failed.
    virtual AssetPackageUpdater::Failure LastFailure() const = 0;
};

class HotfixAssetPackages : public IPackageUpdate {
public:
    /// The task over "DefaultPackage", at launch-task position `order`.
    explicit HotfixAssetPackages(int order);
    /// The same task over other packages (in download order).
    HotfixAssetPackages(int order, const std::vector<std::string>& packageNames);
    ~HotfixAssetPackages() override;

    int Order() const override { return _order; }
    async::Task<bool> Run() override;
    /// The failing package's failure (its updater's `LastFailure`).
    AssetPackageUpdater::Failure LastFailure() const override { return _failure; }

private:
    void OnProgress(int64_t currentBytes, int32_t currentCount);
    void OnBeginDownload(IEventMessage& message);

    int32_t _order;
    bool _waitDownload = false;
    int32_t _totalDownloadCount = 0;
    int64_t _totalDownloadBytes = 0;
    int32_t _downloadedCount = 0;
    int64_t _downloadedBytes = 0;
    std::vector<std::unique_ptr<AssetPackageUpdater>> _updaterList;
    core::Delegate<void(IEventMessage&)> _beginListener;
    bool _listening = false;
    AssetPackageUpdater::Failure _failure;
};

}  // namespace zelk::client::plugins::assetbundle
