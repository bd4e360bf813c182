// The launch task that brings the content up to date (Order 31). It runs the content
// update of the asset package system, gives or asks for the go-ahead of its download
// (over mobile data a download of "hot_fix_pop_limit" megabytes or more asks first), and
// turns download progress into the launch screen's bar, tip and download figures. A failed
// update shows a panel: retry runs a whole new update, cancel quits. With "hot_fix" empty,
// or in a development build, there is no content update.
//
//   executor.AddTask(std::make_shared<CheckHotfixUpdate>());
//
// The task must be owned by a shared_ptr (retries and panels keep it). Its two handlers
// stay registered from the start of the update until it has succeeded.
//
// Thread affinity: main thread only; events reach the handlers on the bus's frame update.
#pragma once

#include <functional>
#include <memory>

#include "async/Task.h"
#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/client/core/event/IEventMessage.h"
#include "zelk/core/tasks/ITask.h"
#include "zelk/plugins/assetbundle/task/HotfixAssetPackages.h"

class CheckHotfixUpdate : public zelk::core::ITask, public std::enable_shared_from_this<CheckHotfixUpdate> {
public:
    /// Makes one content update run (a new one per retry).
    using PackageUpdateFactory =
        std::function<std::shared_ptr<zelk::client::plugins::assetbundle::IPackageUpdate>()>;

    /// The asset package system's update.
    CheckHotfixUpdate();
    /// A task whose update runs come from `factory` (tools and tests); the factory is called once per run,
    /// retries included.
    explicit CheckHotfixUpdate(PackageUpdateFactory factory);

    int Order() const override { return LaunchTaskOrder::CheckHotfixUpdate; }
    /// True once the content is up to date or the update is off; pending while the user
    /// has not chosen, and for good if the user quits.
    async::Task<bool> Run() override;
    /// One update run; on failure, the retry panel.
    async::Task<> StartHotfix();

    /// Handler of NeedHotfixEvent: gives the download its go-ahead at once, or, over mobile data for
    /// "hot_fix_pop_limit" megabytes or more (and more than nothing), shows the confirm panel with the
    /// megabytes rounded up first (cancel quits).
    void OnNeedHotfix(zelk::client::IEventMessage& message);
    /// Handler of DownloadingPackageEvent: sends the launch screen an UpdateProgressEvent (bar and tip) and
    /// an UpdateDownloadStatsEvent; logs the bytes at most once a second (and the last report).
    void OnDownloadingPackage(zelk::client::IEventMessage& message);

    /// The progress tip for a fraction: the text, a space unless the text ends with one, and the whole
    /// percent of the fraction cut towards zero as the bar's percentage ("D 57%" for 0.57).
    static std::string ProgressTip(const std::string& text, float fraction);

private:
    static void GiveGoAhead();
    void ShowProgress(int64_t current, int64_t total);
    void SendDownloadStats(int64_t current, int64_t total);
    /// After a successful download: the full bar and tip, then the figures hidden.
    void FinishProgress();

    async::Promise<bool> _tcs;
    PackageUpdateFactory _factory;
    double _downloadStart = -1;  ///< Real time of the run's first progress report; < 0: none yet.
    int64_t _downloadStartBytes = 0;
    double _lastProgressLog = -1;
    int64_t _needBytes = 0;  ///< The run's download size, from NeedHotfixEvent.
};
