// The launch entry: the component on the launch screen object that runs the start-up
// road of the application when the engine starts it. It runs `InitGame` (application
// settings, framework engine, core modules), registers the launch screen's listeners on
// the event bus, then runs the launch tasks in order through a `TaskExecutor`, turning
// each step into a fake-progress animation of the bar. The last task hands control to
// the hot-update code; a task that cannot go on has put its own failure panel on the
// screen. An error that escapes a task is logged and shows the one-button panel of an
// unexpected failure, whose only button quits (the launch never goes on past it).
//
// Listeners (all ten of the launch screen, plus the download figures) are removed when
// the object is destroyed; the executor is not stopped, but the launch's own waits end
// with the engine's tear-down.
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

#include "launcher/fsm/launch/LaunchFailure.h"
#include "launcher/ui/uilaunch/UILaunch.h"
#include "platform/engine/objects/Component.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/core/tasks/TaskExecutor.h"

namespace tween {
class Tween;
}

class UIEnter : public engine::Component {
public:
    /// Seconds of one fake-progress step.
    static constexpr float ProgressAnimTime = 0.25f;

    /// The bar fill that the step before a task of class `taskType` animates to, or none
    /// for classes that are not launch tasks.
    static std::optional<float> ProgressOf(std::type_index taskType);
    /// Adds the launch tasks after InitGame, in their order of the launch.
    static void AddLaunchTasks(zelk::core::TaskExecutor& executor);
    /// Replaces what fills the executor at start-up (tools and tests run the screen with
    /// tasks of their own); null restores `AddLaunchTasks`.
    using TaskSource = std::function<void(zelk::core::TaskExecutor&)>;
    /// Sets the task source for launch screens started from now on; process-wide, main thread only.
    static void SetTaskSource(TaskSource source);

    /// The launch screen's view, or null when none is bound or it was destroyed.
    UILaunch* View() const { return _uiLaunch.Get(); }
    /// Binds the view the handlers draw on (the scene does it through "uiLaunch"); null unbinds it.
    void SetView(UILaunch* view) { _uiLaunch = view; }

    /// The start-up road (runs once, not awaited by anybody).
    void Start() override;
    void OnDestroy() override;
    /// The scene field "uiLaunch": {"ref": path of the object with the UILaunch}.
    void Deserialize(const engine::ComponentFields& fields) override;

    // The launch screen's reactions to the launch events.
    /// ShowConfirmPanelEvent: shows the two-button panel with the event's texts and actions.
    void OnShowConfirmPanel(zelk::client::IEventMessage& message);
    /// UpdateFakeProgressEvent: animates the bar to the event's progress (at most 1) over its time;
    /// a bar already at or past it stays.
    void OnUpdateFakeProgress(zelk::client::IEventMessage& message);
    /// ShowProgressStepLaterEvent: shows the step message after the view's delay.
    void OnShowProgressStepLater(zelk::client::IEventMessage& message);
    /// UpdateProgressEvent: sets the tip line and the bar at once to the event's fraction, never below
    /// where the bar stood at the first such event (it holds there until the download passes it).
    void OnUpdateProgress(zelk::client::IEventMessage& message);
    /// StartHotfixEvent: nothing to show; listened to so that the launch screen sees every launch event.
    void OnStartHotfix(zelk::client::IEventMessage& message);
    /// StartLaunchEvent: nothing to show; listened to so that the launch screen sees every launch event.
    void OnStartLaunch(zelk::client::IEventMessage& message);
    /// RefreshUILaunchEvent: sets the tip line when the event carries a tip.
    void OnRefreshUILaunch(zelk::client::IEventMessage& message);
    /// DestroyUILaunchEvent: destroys the view's object, which removes the launch screen.
    void OnDestroyUILaunch(zelk::client::IEventMessage& message);
    /// ForceUpdateEvent: the new-version panel, whose button opens the event's URL and quits.
    void OnForceUpdate(zelk::client::IEventMessage& message);
    /// NetworkErrorEvent: the network failure's one-button panel, whose button quits.
    void OnNetworkError(zelk::client::IEventMessage& message);
    /// Records `failure` (`LaunchOutcome`) and shows its one-button panel, whose button quits.
    void ShowFailure(const LaunchFailure& failure);
    /// UpdateDownloadStatsEvent: the download figures line, in megabytes, with the rate and the time left
    /// when known; an event without a total hides the figures.
    void OnUpdateDownloadStats(zelk::client::IEventMessage& message);

    /// Registers the handlers above on the event manager (done by the start-up road).
    void AddListeners();
    /// Removes the handlers registered by `AddListeners`; does nothing when they are not registered or the
    /// event manager is gone.
    void RemoveListeners();

private:
    void ReportStep(int current, int total, std::type_index taskType);
    void AnimateProgress(float target, float seconds);

    engine::Weak<UILaunch> _uiLaunch;
    std::shared_ptr<tween::Tween> _progressTween;
    std::shared_ptr<zelk::core::TaskExecutor> _taskExecutor;
    bool _listening = false;
    float _realProgressFrom = -1;  ///< The bar's fill at the first real progress; < 0: none yet.
};
