#include "launcher/ui/UIEnter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "async/Task.h"
#include "launcher/fsm/launch/LaunchOutcome.h"
#include "launcher/fsm/launch/LaunchSettings.h"
#include "launcher/fsm/launch/tasks/CheckForceUpdate.h"
#include "launcher/fsm/launch/tasks/CheckHotfixUpdate.h"
#include "launcher/fsm/launch/tasks/EnterHotfix.h"
#include "launcher/fsm/launch/tasks/InitAssetSystem.h"
#include "launcher/fsm/launch/tasks/InitGame.h"
#include "launcher/fsm/launch/tasks/InitHotfixRuntime.h"
#include "launcher/fsm/launch/tasks/RequestRemoteProjectConfigNew.h"
#include "launcher/ui/uilaunch/DestroyUILaunchEvent.h"
#include "launcher/ui/uilaunch/ForceUpdateEvent.h"
#include "launcher/ui/uilaunch/RefreshUILaunchEvent.h"
#include "launcher/ui/uilaunch/ShowConfirmPanelEvent.h"
#include "launcher/ui/uilaunch/ShowProgressStepLaterEvent.h"
#include "launcher/ui/uilaunch/StartHotfixEvent.h"
#include "launcher/ui/uilaunch/StartLaunchEvent.h"
#include "launcher/ui/uilaunch/UILaunch.h"
#include "launcher/ui/uilaunch/UpdateDownloadStatsEvent.h"
#include "launcher/ui/uilaunch/UpdateFakeProgressEvent.h"
#include "launcher/ui/uilaunch/UpdateProgressEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/tween/Tween.h"
#include "zelk/client/core/event/NetworkErrorEvent.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/utils/CommonUtils.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using zelk::client::EventListener;
using zelk::client::EventManager;
using zelk::client::IEventMessage;
using zelk::client::NetworkErrorEvent;
using zelk::client::platforms::Platform;
using zelk::client::plugins::globalization::BuildinTextId;

namespace {

// The launch scene names the component.
[[maybe_unused]] const bool registered = (engine::ComponentRegistry::Register<UIEnter>("UIEnter"), true);

// The whole start-up road. It holds the executor itself and touches the component only
// through a weak handle: the launch screen may be gone by the time a task completes.
async::Task<> RunLaunch(std::shared_ptr<zelk::core::TaskExecutor> executor, engine::Weak<UIEnter> enter) {
    InitGame init;
    (void)co_await init.Run();
    if (UIEnter* screen = enter.Get())
        screen->AddListeners();
    std::exception_ptr failure;
    try {
        (void)co_await executor->Run();
    } catch (const async::BrokenPromise&) {
        // The application ended while a launch step was still waiting (for the network,
        // the user or the engine): the launch is abandoned, not failed.
        if (engine::FrameLoop::QuitRequested()) {
            engine::Debug::Log("Launch stopped by the application's end");
        } else {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // An error no task turned into a panel: the launch cannot go on. It is logged, and
    // the user is not left before a screen that never moves: the quit panel shows.
    engine::Debug::LogException(failure);
    LaunchFailure shown = LaunchFailure::Unexpected("an error ended the launch");
    try {
        std::rethrow_exception(failure);
    } catch (const LaunchFailureError& e) {
        shown = e.Failure();
    } catch (const std::exception& e) {
        shown = LaunchFailure::Unexpected(e.what());
    } catch (...) {
    }
    if (UIEnter* screen = enter.Get())
        screen->ShowFailure(shown);
}

// The launch tasks by class name: the step before each moves the bar to its share.
constexpr std::pair<std::string_view, float> kStepProgress[] = {
    {"RequestRemoteProjectConfig", 0.10f},
    {"RequestRemoteProjectConfigNew", 0.10f},
    {"CheckForceUpdate", 0.15f},
    {"InitAssetSystem", 0.20f},
    {"CheckHotfixUpdate", 0.25f},
    {"InitHotfixRuntime", 0.30f},
    {"EnterHotfix", 0.35f},
};

// A function-local static exists from the first call on, so a source can be set even during static
// initialization. While it is empty, Start uses the standard tasks.
UIEnter::TaskSource& CurrentTaskSource() {
    static UIEnter::TaskSource source;
    return source;
}

}  // namespace

// Takes effect at the next Start; an executor that is already filled keeps its tasks.
void UIEnter::SetTaskSource(TaskSource source) {
    CurrentTaskSource() = std::move(source);
}

std::optional<float> UIEnter::ProgressOf(std::type_index taskType) {
    // The match is by the bare class name, so renaming a task class also means changing its row in
    // the table. For InitAssetSystem the result is 0.20.
    const std::string name = zelk::core::CommonUtils::GetTypeName(taskType);
    for (const auto& [task, progress] : kStepProgress) {
        if (task == name)
            return progress;
    }
    // A task without a row has no share, and ReportStep then leaves the bar where it is.
    return std::nullopt;
}

// InitGame is absent because RunLaunch has already run it. The tasks are made as shared pointers,
// which the configuration task needs: it calls shared_from_this while requesting.
void UIEnter::AddLaunchTasks(zelk::core::TaskExecutor& executor) {
    executor.AddTask(std::make_shared<RequestRemoteProjectConfigNew>(
        "[远端配置]", LaunchSettings::GatewayUrl(), LaunchSettings::RemoteConfigSecretKey(),
        LaunchSettings::RemoteConfigSignKey()));
    executor.AddTask(std::make_shared<CheckForceUpdate>());
    executor.AddTask(std::make_shared<InitAssetSystem>());
    executor.AddTask(std::make_shared<CheckHotfixUpdate>());
    executor.AddTask(std::make_shared<InitHotfixRuntime>());
    executor.AddTask(std::make_shared<EnterHotfix>());
}

void UIEnter::Start() {
    _taskExecutor = std::make_shared<zelk::core::TaskExecutor>();
    // Captures the bare component pointer, which is why OnDestroy has to clear this callback.
    _taskExecutor->BeforeDoActionCallback = [this](int current, int total, std::type_index type) {
        ReportStep(current, total, type);
    };
    // A set source replaces the standard list completely; the two are not combined.
    if (const auto& source = CurrentTaskSource()) {
        source(*_taskExecutor);
    } else {
        AddLaunchTasks(*_taskExecutor);
    }
    // The coroutine takes its own share of the executor and only a weak handle to this component,
    // so destroying the screen does not pull the executor from under a running task.
    RunLaunch(_taskExecutor, this);  // not awaited: failures reach the unobserved-error handler
}

void UIEnter::OnDestroy() {
    RemoveListeners();
    // There is no tween until the first progress event has been handled.
    if (_progressTween)
        _progressTween->Stop();
    // The executor may still be running: it must not call back into this component.
    if (_taskExecutor)
        _taskExecutor->BeforeDoActionCallback = nullptr;
}

void UIEnter::Deserialize(const engine::ComponentFields& fields) {
    _uiLaunch = fields.GetComponent<UILaunch>("uiLaunch");
}

// ---- listeners -------------------------------------------------------------------------

#define ZELK_UIENTER_LISTENERS(X)                          \
    X(ShowConfirmPanelEvent, OnShowConfirmPanel)           \
    X(UpdateFakeProgressEvent, OnUpdateFakeProgress)       \
    X(ShowProgressStepLaterEvent, OnShowProgressStepLater) \
    X(UpdateProgressEvent, OnUpdateProgress)               \
    X(StartHotfixEvent, OnStartHotfix)                     \
    X(StartLaunchEvent, OnStartLaunch)                     \
    X(RefreshUILaunchEvent, OnRefreshUILaunch)             \
    X(DestroyUILaunchEvent, OnDestroyUILaunch)             \
    X(ForceUpdateEvent, OnForceUpdate)                     \
    X(NetworkErrorEvent, OnNetworkError)                   \
    X(UpdateDownloadStatsEvent, OnUpdateDownloadStats)

// Before InitGame has created the bus this does nothing, and the flag stops a second call from
// registering the handlers twice.
void UIEnter::AddListeners() {
    EventManager* bus = EventManager::Instance();
    if (bus == nullptr || _listening)
        return;
// Each row of the table becomes one registration. RemoveListeners expands the same table, so a new
// row is both added and removed without further edits.
#define X(Event, Handler) bus->AddListener<Event>(EventListener(this, &UIEnter::Handler));
    ZELK_UIENTER_LISTENERS(X)
#undef X
    _listening = true;
}

void UIEnter::RemoveListeners() {
    EventManager* bus = EventManager::Instance();
    if (bus == nullptr || !_listening)
        return;
// Names the same object and method pairs that AddListeners registered.
#define X(Event, Handler) bus->RemoveListener<Event>(EventListener(this, &UIEnter::Handler));
    ZELK_UIENTER_LISTENERS(X)
#undef X
    _listening = false;
}

#undef ZELK_UIENTER_LISTENERS

void UIEnter::OnShowConfirmPanel(IEventMessage& message) {
    auto& e = static_cast<ShowConfirmPanelEvent&>(message);
    UILaunch* view = _uiLaunch.Get();
    if (view == nullptr)
        return;
    view->ShowTips(e.Title, e.Content, e.ConfirmBtnContent, e.CancelBtnContent, e.ConfirmAction,
                   e.CancelAction);
    view->SetPanelSupportCode(e.SupportCode);
    view->SetConfirmCountdown(e.ConfirmDelaySeconds);
}

void UIEnter::OnUpdateFakeProgress(IEventMessage& message) {
    auto& e = static_cast<UpdateFakeProgressEvent&>(message);
    engine::Debug::Log(fmt::format("UpdateFakeProgressEvent {0}", e.Progress));
    // Values above the full bar are cut, so 1.3 becomes 1.0; smaller ones pass unchanged.
    AnimateProgress(std::min(e.Progress, 1.0f), e.Time);
}

void UIEnter::OnShowProgressStepLater(IEventMessage& message) {
    auto& e = static_cast<ShowProgressStepLaterEvent&>(message);
    if (UILaunch* view = _uiLaunch.Get())
        view->ShowProgressStepLater(e.ProgressStepMsg);
}

void UIEnter::OnUpdateProgress(IEventMessage& message) {
    auto& e = static_cast<UpdateProgressEvent&>(message);
    UILaunch* view = _uiLaunch.Get();
    if (view == nullptr)
        return;
    // The real progress takes over from the steps' animation without jumping back: the bar
    // holds where the animation left it until the download passes it, and from there the
    // bar's percentage and the tip's agree.
    if (_realProgressFrom < 0) {
        if (_progressTween)
            _progressTween->Stop();
        _realProgressFrom = view->Progress();
    }
    view->SetProgress(std::max(_realProgressFrom, std::clamp(e.Progress, 0.0f, 1.0f)));
    view->SetTips(e.Tips);
}

void UIEnter::OnStartHotfix(IEventMessage&) {}

void UIEnter::OnStartLaunch(IEventMessage&) {}

void UIEnter::OnRefreshUILaunch(IEventMessage& message) {
    auto& e = static_cast<RefreshUILaunchEvent&>(message);
    // An event without Tips leaves the shown text alone.
    if (UILaunch* view = _uiLaunch.Get(); view != nullptr && e.Tips)
        view->SetTips(*e.Tips);
}

void UIEnter::OnDestroyUILaunch(IEventMessage&) {
    if (UILaunch* view = _uiLaunch.Get())
        view->Close();
}

void UIEnter::OnForceUpdate(IEventMessage& message) {
    const std::string url = static_cast<ForceUpdateEvent&>(message).Url;
    UILaunch* view = _uiLaunch.Get();
    if (view == nullptr)
        return;
    LaunchOutcome::StoreUpdate();
    view->ShowTips(BuildinTextId::NewVersionTip, [url] {
        engine::Application::OpenURL(url);
        Platform::Quit();
    });
}

void UIEnter::OnNetworkError(IEventMessage&) {
    ShowFailure(LaunchFailure::Network("the device has no network"));
}

void UIEnter::ShowFailure(const LaunchFailure& failure) {
    LaunchOutcome::Failed(failure);
    UILaunch* view = _uiLaunch.Get();
    if (view == nullptr)
        return;
    view->ShowTips(failure.PanelText(), [] { Platform::Quit(); });
    view->SetPanelSupportCode(failure.SupportCodeText());
}

void UIEnter::OnUpdateDownloadStats(IEventMessage& message) {
    auto& e = static_cast<UpdateDownloadStatsEvent&>(message);
    UILaunch* view = _uiLaunch.Get();
    if (view == nullptr)
        return;
    if (e.TotalBytes <= 0) {
        view->SetDownloadStats("");
        return;
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    std::string text = fmt::format("{:.1f} MB / {:.1f} MB", static_cast<double>(e.CurrentBytes) / kMiB,
                                   static_cast<double>(e.TotalBytes) / kMiB);
    if (e.BytesPerSecond > 0)
        text += fmt::format("   {:.1f} MB/s", e.BytesPerSecond / kMiB);
    if (e.SecondsLeft >= 0) {
        const auto left = std::llround(e.SecondsLeft);
        text += fmt::format("   {}:{:02d} left", left / 60, static_cast<int>(left % 60));
    }
    view->SetDownloadStats(std::move(text));
}

// ---- progress ----------------------------------------------------------------------------

void UIEnter::ReportStep(int, int, std::type_index taskType) {
    const auto progress = ProgressOf(taskType);
    if (!progress)
        return;
    EventManager* bus = EventManager::Instance();
    if (bus == nullptr)
        return;
    // Sent over the bus, so other listeners can follow the steps too. The screen itself hears it
    // because RunLaunch subscribes it before the executor starts.
    UpdateFakeProgressEvent step;
    step.Progress = *progress;
    step.Time = ProgressAnimTime;
    bus->SendMessage(step);
}

void UIEnter::AnimateProgress(float target, float seconds) {
    UILaunch* view = _uiLaunch.Get();
    if (view == nullptr || target <= view->Progress())
        return;  // the bar never moves back (a download may have taken it further)
    if (_progressTween)
        _progressTween->Stop();  // stays where it got to
    _progressTween =
        tween::Tween::To(*this, view->Progress(), target, seconds, [weak = _uiLaunch](float value) {
            if (UILaunch* v = weak.Get())
                v->SetProgress(value);
        });
}
