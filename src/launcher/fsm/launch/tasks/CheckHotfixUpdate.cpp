#include "launcher/fsm/launch/tasks/CheckHotfixUpdate.h"

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "launcher/fsm/launch/LaunchOutcome.h"
#include "launcher/fsm/launch/detail/AwaitWhileEngineRuns.h"
#include "launcher/fsm/launch/detail/FailurePanel.h"
#include "launcher/fsm/launch/detail/HotfixPackageUpdate.h"
#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/ui/uilaunch/ShowConfirmPanelEvent.h"
#include "launcher/ui/uilaunch/StartHotfixEvent.h"
#include "launcher/ui/uilaunch/UpdateDownloadStatsEvent.h"
#include "launcher/ui/uilaunch/UpdateProgressEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/Time.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/utils/TimeUtils.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using launch_detail::BuildinText;
using zelk::client::EventListener;
using zelk::client::EventManager;
using zelk::client::IEventMessage;
using zelk::client::ProjectConfig;
using zelk::client::platforms::Platform;
using zelk::client::plugins::assetbundle::BeginDownloadPackageEvent;
using zelk::client::plugins::assetbundle::DownloadingPackageEvent;
using zelk::client::plugins::assetbundle::NeedHotfixEvent;
using zelk::client::plugins::globalization::BuildinTextId;

namespace {

constexpr int64_t kMegabyte = 1'048'576;
constexpr int32_t kDefaultPopLimit = 50;
constexpr double kMinRateSeconds = 1.0;

// "hot_fix_pop_limit" in megabytes. A value of another type is logged and the default
// used: the update waits for this handler's go-ahead, so it must not fail here.
int32_t PopLimit() {
    try {
        return ProjectConfig::GetConfig<int32_t>("hot_fix_pop_limit", kDefaultPopLimit);
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string("hot_fix_pop_limit is not a whole number, 50 is used: ") +
                                  e.what());
        return kDefaultPopLimit;
    }
}

}  // namespace

CheckHotfixUpdate::CheckHotfixUpdate() : CheckHotfixUpdate(&launch_detail::MakeHotfixPackageUpdate) {}

// The factory is kept rather than a task, because each retry needs a new update.
CheckHotfixUpdate::CheckHotfixUpdate(PackageUpdateFactory factory) : _factory(std::move(factory)) {}

async::Task<bool> CheckHotfixUpdate::Run() {
    launch_detail::SendTip(BuildinTextId::CheckHotUpdate);
    engine::Debug::Log("开始检查热更新。。。");
    const int64_t start = zelk::core::TimeUtils::NowMs();
    const auto hotFix = ProjectConfig::GetConfig<std::string>("hot_fix", std::string());
    // Skipping the update touches neither the bus nor the promise; the task then completes with
    // true at once.
    if (hotFix.empty() || engine::Application::IsDevelopmentBuild()) {
        engine::Debug::Log("不需要热更新。。。");
    } else {
        EventManager* bus = EventManager::Instance();
        // Kept in variables so that the same two listeners can be handed to RemoveListener after
        // the wait.
        const EventListener onNeed(this, &CheckHotfixUpdate::OnNeedHotfix);
        const EventListener onDownloading(this, &CheckHotfixUpdate::OnDownloadingPackage);
        // Registration has to come before StartHotfix: the update waits for the answer to
        // NeedHotfixEvent, and an announcement without a listener would leave it waiting.
        bus->AddListener<NeedHotfixEvent>(onNeed);
        bus->AddListener<DownloadingPackageEvent>(onDownloading);
        StartHotfix();  // runs on by itself; a retry from the panel starts it again
        co_await AwaitWhileEngineRuns(_tcs);
        bus->RemoveListener<NeedHotfixEvent>(onNeed);
        bus->RemoveListener<DownloadingPackageEvent>(onDownloading);
    }
    engine::Debug::Log(fmt::format("检查热更新耗时: {0}ms", zelk::core::TimeUtils::NowMs() - start));
    co_return true;
}

async::Task<> CheckHotfixUpdate::StartHotfix() {
    const auto self = shared_from_this();
    engine::Debug::Log("开始热更检查。。。");
    _downloadStart = -1;
    _lastProgressLog = -1;
    _needBytes = 0;
    bool updated = false;
    LaunchFailure failure;
    try {
        const auto update = _factory();
        updated = co_await update->Run();
        if (!updated) {
            const auto why = update->LastFailure();
            failure = LaunchFailure::FromPackage(why.Kind, why.Package + ": " + why.Error, why.BytesLeft);
        }
    } catch (const std::exception& e) {
        // An update that breaks is a failed update: the user gets the retry panel.
        engine::Debug::LogException(e);
        failure = LaunchFailure::Unexpected(e.what());
    }
    if (updated) {
        FinishProgress();
        _tcs.TrySetResult(true);
        co_return;
    }
    engine::Debug::Log("热更检查失败。。。");
    launch_detail::ShowFailurePanel(failure, [self] { self->StartHotfix(); });
}

void CheckHotfixUpdate::OnNeedHotfix(IEventMessage& message) {
    const auto& need = static_cast<NeedHotfixEvent&>(message);
    engine::Debug::Log(fmt::format("需要热更... 大小: {0}KB, 文件个数: {1} ", need.TotalDownloadBytes / 1024,
                                   need.TotalDownloadCount));
    _needBytes = need.TotalDownloadBytes;
    const int32_t limit = PopLimit();
    const int64_t size = need.TotalDownloadBytes / kMegabyte;
    // Nothing to download needs nobody's approval, whatever the limit (0 asks for any download).
    if (need.TotalDownloadBytes <= 0 || size < limit ||
        engine::Application::Reachability() != engine::InternetReachability::MobileData) {
        GiveGoAhead();
        return;
    }
    ShowConfirmPanelEvent panel;
    panel.Title = BuildinText(BuildinTextId::Tips);
    panel.Content =
        launch_detail::FormatText(BuildinText(BuildinTextId::HotUpdateConfirm),
                                  std::to_string((need.TotalDownloadBytes + kMegabyte - 1) / kMegabyte));
    panel.ConfirmBtnContent = BuildinText(BuildinTextId::BtnConfirm);
    panel.CancelBtnContent = BuildinText(BuildinTextId::BtnCancel);
    panel.ConfirmAction = [] {
        engine::Debug::Log("开始下载热更新。。。");
        GiveGoAhead();
    };
    panel.CancelAction = [] {
        LaunchOutcome::Declined();
        Platform::Quit();
    };
    EventManager::Instance()->PostMessage(std::move(panel));
}

void CheckHotfixUpdate::OnDownloadingPackage(IEventMessage& message) {
    const auto& progress = static_cast<DownloadingPackageEvent&>(message);
    ShowProgress(progress.CurrentDownloadBytes, progress.TotalDownloadBytes);
}

void CheckHotfixUpdate::ShowProgress(int64_t current, int64_t total) {
    // One log line a second at most (and the last): a line per report floods a plain log.
    const double now = engine::Time::RealtimeSinceStartup();
    if (current >= total || _lastProgressLog < 0 || now - _lastProgressLog >= 1.0) {
        _lastProgressLog = now;
        engine::Debug::Log(fmt::format("下载热更新{0}/{1}", current, total));
    }
    const float fraction = total > 0 ? static_cast<float>(current) / static_cast<float>(total) : 0.0f;
    UpdateProgressEvent update;
    update.Progress = fraction;
    update.Tips = ProgressTip(BuildinText(BuildinTextId::DownloadHotUpdateRes), fraction);
    EventManager::Instance()->SendMessage(update);
    SendDownloadStats(current, total);
}

std::string CheckHotfixUpdate::ProgressTip(const std::string& text, float fraction) {
    // The built-in texts lose their trailing space when they are read: the separator is
    // added here, unless the text ends with one.
    const bool separated = text.empty() || text.back() == ' ';
    return text + (separated ? "" : " ") + std::to_string(launch_detail::WholePercent(fraction)) + "%";
}

// Both ways to the download, unasked and confirmed, end here, so they post the same two events in
// the same order.
void CheckHotfixUpdate::GiveGoAhead() {
    EventManager::Instance()->PostMessage(BeginDownloadPackageEvent());
    EventManager::Instance()->PostMessage(StartHotfixEvent());
}

void CheckHotfixUpdate::SendDownloadStats(int64_t current, int64_t total) {
    const double now = engine::Time::RealtimeSinceStartup();
    if (_downloadStart < 0) {
        _downloadStart = now;
        _downloadStartBytes = current;
    }
    const double elapsed = now - _downloadStart;
    UpdateDownloadStatsEvent stats;
    stats.CurrentBytes = current;
    stats.TotalBytes = total;
    // The bytes of the first report may have been gathered over any time before it: the
    // rate counts from it, and only over an interval long enough to mean something.
    stats.BytesPerSecond =
        elapsed >= kMinRateSeconds ? static_cast<double>(current - _downloadStartBytes) / elapsed : 0;
    stats.SecondsLeft =
        stats.BytesPerSecond > 0 ? static_cast<double>(total - current) / stats.BytesPerSecond : -1;
    EventManager::Instance()->SendMessage(stats);
}

void CheckHotfixUpdate::FinishProgress() {
    if (_needBytes <= 0)
        return;
    // The last reports of a short download can arrive after the handlers are gone: the
    // player sees at least the end of it, then the figures go.
    ShowProgress(_needBytes, _needBytes);
    EventManager::Instance()->SendMessage(UpdateDownloadStatsEvent());
}
