/*
 * Run makes two passes over the same updaters with a gate between them: the first sums counts and
 * bytes, the second downloads in list order and adds each finished package to running totals. The
 * gate is a flag that Run sets and an event handler clears, checked by a timed poll. Progress
 * callbacks read both sets of totals, so the measuring pass has to finish before a download
 * starts. A failing updater ends either pass early, and its failure is kept for the caller.
 */
#include "zelk/plugins/assetbundle/task/HotfixAssetPackages.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "platform/engine/app/Debug.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/plugins/assetbundle/BeginDownloadPackageEvent.h"
#include "zelk/plugins/assetbundle/DownloadingPackageEvent.h"
#include "zelk/plugins/assetbundle/NeedHotfixEvent.h"

namespace zelk::client::plugins::assetbundle {
namespace {

// A wall-clock wait that resumes on the awaiting thread's dispatcher (not frame time).
async::Task<> PlainDelay(int ms) {
    async::Promise<> done;
    // The promise is captured by value because the thread is detached and needs its own handle to
    // complete it.
    std::thread([done, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        done.SetResult();
    }).detach();
    co_await done.GetTask();
}

}  // namespace

HotfixAssetPackages::HotfixAssetPackages(int order) : HotfixAssetPackages(order, {"DefaultPackage"}) {}

HotfixAssetPackages::HotfixAssetPackages(int order, const std::vector<std::string>& packageNames)
    : _order(order), _beginListener(this, &HotfixAssetPackages::OnBeginDownload) {
    for (const auto& name : packageNames) {
        _updaterList.push_back(std::make_unique<AssetPackageUpdater>(
            name, [this](int64_t bytes, int32_t count) { OnProgress(bytes, count); }));
    }
}

HotfixAssetPackages::~HotfixAssetPackages() {
    // The flag is still true here when the object is destroyed before the wait in Run ended;
    // removing the delegate then keeps the manager from calling a dead object.
    if (_listening && EventManager::Instance() != nullptr)
        EventManager::Instance()->RemoveListener<BeginDownloadPackageEvent>(_beginListener);
}

void HotfixAssetPackages::OnBeginDownload(IEventMessage&) {
    _waitDownload = false;
}

void HotfixAssetPackages::OnProgress(int64_t currentBytes, int32_t currentCount) {
    // Finished packages are added to the current one's figures: with 3 files finished earlier and
    // 2 done in this package, the event reports 5.
    EventManager::Instance()->PostMessage(
        DownloadingPackageEvent(_totalDownloadCount, currentCount + _downloadedCount, _totalDownloadBytes,
                                currentBytes + _downloadedBytes));
}

async::Task<bool> HotfixAssetPackages::Run() {
    _totalDownloadCount = 0;
    _totalDownloadBytes = 0;
    _failure = {};
    for (auto& updater : _updaterList) {
        if (!co_await updater->Initialize()) {
            engine::Debug::LogError("Updater(" + updater->PackageName + ") initialize failed");
            _failure = updater->LastFailure();
            co_return false;
        }
        engine::Debug::Log(fmt::format("Updater({0}) Need download: {1}, file count: {2}",
                                       updater->PackageName, updater->TotalDownloadBytes(),
                                       updater->TotalDownloadCount()));
        _totalDownloadBytes += updater->TotalDownloadBytes();
        _totalDownloadCount += updater->TotalDownloadCount();
    }
    EventManager::Instance()->PostMessage(NeedHotfixEvent(_totalDownloadCount, _totalDownloadBytes));

    _waitDownload = true;
    if (!_listening) {
        EventManager::Instance()->AddListener<BeginDownloadPackageEvent>(_beginListener);
        _listening = true;
    }
    // The flag is tested again about every 100 ms, so the download can start that much later than
    // the event.
    while (_waitDownload)
        co_await PlainDelay(100);
    EventManager::Instance()->RemoveListener<BeginDownloadPackageEvent>(_beginListener);
    _listening = false;

    engine::Debug::Log("开始下载热更新。。。");
    for (auto& updater : _updaterList) {
        engine::Debug::Log("开始下载包：" + updater->PackageName);
        if (!co_await updater->Download()) {
            engine::Debug::LogError("Updater(" + updater->PackageName + ") download failed");
            _failure = updater->LastFailure();
            co_return false;
        }
        engine::Debug::Log("下载完成：" + updater->PackageName);
        // Added only after the package succeeded, so its files are not counted twice while its own
        // progress is being reported.
        _downloadedBytes += updater->TotalDownloadBytes();
        _downloadedCount += updater->TotalDownloadCount();
    }
    co_return true;
}

}  // namespace zelk::client::plugins::assetbundle
