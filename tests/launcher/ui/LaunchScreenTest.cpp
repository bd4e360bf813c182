/*
 * Loads the launch scene and drives its screen the way the launcher does, mostly by sending events
 * over the EventManager, then reads the result back from the UI elements, the log, the opened URLs
 * and the quit request. The scene must be loaded before the bus is fetched, because loading it is
 * what runs InitGame. Time passes only through the frame helpers, so countdowns, delayed messages
 * and animations are checked by advancing a chosen number of seconds. Further tests cover the
 * progress share of each launch task and a launch whose task throws; the latter fills in its task
 * list before it loads the scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/ui/UIEnter.h"
#include "launcher/ui/uilaunch/DestroyUILaunchEvent.h"
#include "launcher/ui/uilaunch/ForceUpdateEvent.h"
#include "launcher/ui/uilaunch/RefreshUILaunchEvent.h"
#include "launcher/ui/uilaunch/ShowConfirmPanelEvent.h"
#include "launcher/ui/uilaunch/ShowProgressStepLaterEvent.h"
#include "launcher/ui/uilaunch/UILaunch.h"
#include "launcher/ui/uilaunch/UpdateDownloadStatsEvent.h"
#include "launcher/ui/uilaunch/UpdateFakeProgressEvent.h"
#include "launcher/ui/uilaunch/UpdateProgressEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "support/LaunchTest.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/event/NetworkErrorEvent.h"
#include "zelk/plugins/globalization/BuildinTextId.h"
#include "zelk/plugins/globalization/Globalizer.h"

#include "launcher/fsm/launch/tasks/CheckForceUpdate.h"
#include "launcher/fsm/launch/tasks/CheckHotfixUpdate.h"
#include "launcher/fsm/launch/tasks/EnterHotfix.h"
#include "launcher/fsm/launch/tasks/InitGame.h"
#include "launcher/fsm/launch/tasks/RequestRemoteProjectConfig.h"
#include "launcher/fsm/launch/tasks/RequestRemoteProjectConfigNew.h"

namespace zelk::client::test {
namespace {

using plugins::globalization::BuildinTextId;
using plugins::globalization::Globalizer;

std::string Buildin(int id) {
    return Globalizer::Instance()->GetBuildinGlobalizationText(id);
}

// Starts every test with a freshly loaded launch screen. Both pointers are plain observers: the
// scene owns the view, so view must not be used once a test has had the screen destroyed.
class LaunchScreen : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        // The view is checked before the bus, so a scene that fails to load is reported as such
        // and not as a bus that was never created.
        view = LoadLaunchScene();
        ASSERT_NE(view, nullptr);
        bus = EventManager::Instance();
        ASSERT_NE(bus, nullptr);  // UIEnter ran InitGame
    }
    const UILaunch::Elements& E() const { return view->GetElements(); }
    // An unbound element yields "<missing>", which turns a null pointer into a failed comparison
    // instead of a crash.
    std::string Text(engine::Text* t) const { return t != nullptr ? t->GetText() : "<missing>"; }
    // Looks only at the object's own active flag. An element inside a hidden panel can still count
    // as shown, so whether the panel itself is up is asked through IsPanelShown.
    bool Shown(engine::Component* c) const { return c != nullptr && c->GetGameObject()->ActiveSelf(); }
    // The horizontal anchored position tells the two layouts apart: 0 when the button stands alone
    // in the centre, the scene's own value when it stands beside cancel.
    float ConfirmX() const {
        return E().oneBtnTipConfirmBtn->GetComponent<engine::RectTransform>()->AnchoredPosition().x;
    }

    UILaunch* view = nullptr;
    EventManager* bus = nullptr;
};

TEST_F(LaunchScreen, SceneBindsEveryElementAndStartsWithTheFrameworkAndAHiddenPanel) {
    // The elements have different types; casting them to const void* lets one loop check every
    // binding for null.
    const auto& e = E();
    for (const void* element :
         {static_cast<const void*>(e.logo), static_cast<const void*>(e.progressBar),
          static_cast<const void*>(e.progressTip), static_cast<const void*>(e.progressStepTip),
          static_cast<const void*>(e.tipsPanel), static_cast<const void*>(e.tipsTxt),
          static_cast<const void*>(e.tipPanelTitleTxt), static_cast<const void*>(e.tipPanelContentTxt),
          static_cast<const void*>(e.oneBtnTipConfirmBtn), static_cast<const void*>(e.oneBtnTipCancelBtn),
          static_cast<const void*>(e.oneBtnTipCloseBtn), static_cast<const void*>(e.oneBtnTipConfirmTxt),
          static_cast<const void*>(e.oneBtnTipCancelTxt), static_cast<const void*>(e.downloadStatsTxt)}) {
        EXPECT_NE(element, nullptr);
    }
    EXPECT_EQ(e.progressBar->GetType(), engine::Image::Type::Filled);
    EXPECT_FALSE(view->IsPanelShown());
    EXPECT_TRUE(Engine::Contains("LogService") && Engine::Contains("RetryTaskService"));
    EXPECT_TRUE(Logged(engine::LogType::Log, "No game version"));
}

TEST_F(LaunchScreen, SetProgressShowsTheWholePercentCutOff) {
    // The percentage is cut, not rounded: 0.999 gives 99, and only a full bar reads 100%. 0.35f is
    // stored slightly below 0.35, so multiplied by 100 in double precision and cut it would read
    // 34; this row demands 35%.
    const struct {
        float progress;
        const char* text;
    } rows[] = {{0.999f, "99%"}, {1.0f, "100%"}, {0.0f, "0%"}, {0.35f, "35%"}, {0.123f, "12%"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.progress);
        view->SetProgress(row.progress);
        EXPECT_EQ(Text(E().progressTip), row.text);
        // The view keeps the exact fraction; only the label is cut to a whole percent.
        EXPECT_FLOAT_EQ(view->Progress(), row.progress);
    }
}

TEST_F(LaunchScreen, OneButtonPanelCentresConfirmAndTwoButtonPanelPutsItBack) {
    // Taken before any panel has moved the button. It must not be 0, or the later checks could not
    // tell the centred position from the one laid out in the scene.
    const float laidOut = ConfirmX();
    ASSERT_NE(laidOut, 0.0f);
    int quits = 0;
    // The overload that takes a text id shows the one-button form: no title, no cancel, no close,
    // and confirm moved to the centre.
    view->ShowTips(BuildinTextId::NetworkError, [&] { ++quits; });
    EXPECT_TRUE(view->IsPanelShown());
    EXPECT_FALSE(Shown(E().tipPanelTitleTxt));
    EXPECT_FALSE(Shown(E().oneBtnTipCancelBtn));
    EXPECT_FALSE(Shown(E().oneBtnTipCloseBtn));
    EXPECT_EQ(ConfirmX(), 0.0f);
    EXPECT_EQ(Text(E().tipPanelContentTxt), Buildin(BuildinTextId::NetworkError));
    // A press that is accepted returns true, hides the panel and runs the callback once.
    EXPECT_TRUE(view->PressConfirm());
    EXPECT_FALSE(view->IsPanelShown());
    EXPECT_EQ(quits, 1);

    view->ShowTips("T", "C", "Yes", "No", nullptr, nullptr);
    EXPECT_TRUE(Shown(E().tipPanelTitleTxt) && Shown(E().oneBtnTipCancelBtn) && Shown(E().oneBtnTipCloseBtn));
    // The one-button panel moved the button to 0, so the two-button form has to restore the
    // remembered position; otherwise confirm would stay in the centre.
    EXPECT_EQ(ConfirmX(), laidOut);
    // The four labels are joined so that a single comparison also catches texts that ended up in
    // the wrong element.
    EXPECT_EQ(Text(E().tipPanelTitleTxt) + Text(E().tipPanelContentTxt) + Text(E().oneBtnTipConfirmTxt) +
                  Text(E().oneBtnTipCancelTxt),
              "TCYesNo");
    EXPECT_TRUE(view->PressCancel());  // an empty callback only hides the panel
    EXPECT_FALSE(view->IsPanelShown());

    // The one-button panel labels its button itself, not with the last panel's label.
    view->ShowTips(BuildinTextId::NetworkError, nullptr);
    EXPECT_EQ(Text(E().oneBtnTipConfirmTxt), Buildin(BuildinTextId::BtnConfirm));
}

// A failure panel's retry waits for its back-off, counting down on the label.
TEST_F(LaunchScreen, AConfirmCountdownHoldsTheButtonAndShowsTheSecondsLeft) {
    int retries = 0;
    ShowConfirmPanelEvent panel;
    panel.Content = "C";
    panel.ConfirmBtnContent = "Retry";
    panel.CancelBtnContent = "Cancel";
    panel.ConfirmAction = [&] { ++retries; };
    panel.SupportCode = "E-101";
    // One second of delay makes the label start at "Retry (1)"; when the time is up the suffix
    // goes and the plain label returns.
    panel.ConfirmDelaySeconds = 1;
    bus->SendMessage(panel);
    EXPECT_EQ(view->PanelSupportCode(), "E-101");
    EXPECT_FALSE(view->PanelConfirmReady());
    EXPECT_EQ(Text(E().oneBtnTipConfirmTxt), "Retry (1)");
    // While the countdown runs the press is refused: it returns false, the callback does not run
    // and the panel stays open for a later try.
    EXPECT_FALSE(view->PressConfirm());
    (void)E().oneBtnTipConfirmBtn->Click();  // a click or a key meanwhile does nothing
    EXPECT_EQ(retries, 0);
    EXPECT_TRUE(view->IsPanelShown());
    ASSERT_TRUE(FramesUntil([&] { return view->PanelConfirmReady(); }, 10));
    EXPECT_EQ(Text(E().oneBtnTipConfirmTxt), "Retry");
    // The same panel accepts the press once the delay is over, and the count of 1 shows that the
    // two early presses were not saved up and run later.
    EXPECT_TRUE(view->PressConfirm());
    EXPECT_EQ(retries, 1);

    // Any other panel is no failure panel and has no countdown.
    view->ShowTips("T", "C", "Yes", "No", nullptr, nullptr);
    EXPECT_EQ(view->PanelSupportCode(), "");
    EXPECT_TRUE(view->PanelConfirmReady());
}

TEST_F(LaunchScreen, APanelShownTwiceRunsOnlyTheSecondCallbacks) {
    // Records which callbacks ran and in what order. Showing a panel over an open one replaces
    // both callbacks, so neither "confirm1" nor "cancel1" may ever turn up here.
    std::vector<std::string> calls;
    view->ShowTips(
        "1", "", "", "", [&] { calls.push_back("confirm1"); }, [&] { calls.push_back("cancel1"); });
    view->ShowTips(
        "2", "", "", "", [&] { calls.push_back("confirm2"); }, [&] { calls.push_back("cancel2"); });
    EXPECT_TRUE(view->PressCancel());
    EXPECT_EQ(calls, std::vector<std::string>{"cancel2"});
    view->ShowTips(
        "3", "", "", "", [&] { calls.push_back("confirm3"); }, [&] { calls.push_back("cancel3"); });
    EXPECT_TRUE(E().oneBtnTipCloseBtn->Click());  // close acts as cancel
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel2", "cancel3"}));
}

TEST_F(LaunchScreen, StepMessageShowsEightSecondsLaterAndARepeatRestartsTheWait) {
    ShowProgressStepLaterEvent step;
    step.ProgressStepMsg = "LoadEntry";
    bus->SendMessage(step);
    // Half a second short of the eight, so the label must still be empty.
    FramesFor(7.5f);
    EXPECT_EQ(Text(E().progressStepTip), "");
    step.ProgressStepMsg = "Again";
    bus->SendMessage(step);  // restarts the 8 seconds
    // Now 15 seconds after the first message but only 7.5 after the second. Had the repeat not
    // restarted the wait, a text would have appeared at 8 seconds.
    FramesFor(7.5f);
    EXPECT_EQ(Text(E().progressStepTip), "");
    // Brings the second wait to 8.5 seconds. The text is the later one, so the repeat replaced the
    // first message as well as its timer.
    FramesFor(1.0f);
    EXPECT_EQ(Text(E().progressStepTip), "Again");
}

TEST_F(LaunchScreen, FakeProgressAnimatesToAtMostAFullBarFromWhereverTheBarStands) {
    // Asks for an animation to half the bar in one second. After 0.3 seconds only the range
    // between 0 and 0.5 is checked, which leaves the shape of the curve open.
    UpdateFakeProgressEvent fake;
    fake.Progress = 0.5f;
    fake.Time = 1.0f;
    bus->SendMessage(fake);
    EXPECT_TRUE(Logged(engine::LogType::Log, "UpdateFakeProgressEvent 0.5"));
    FramesFor(0.3f, 0.1f);
    const float midway = view->Progress();
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 0.5f);

    // A real progress report takes over from the animation without jumping back: the bar
    // holds until the download passes it, then shows the download's own fraction.
    UpdateProgressEvent real;
    real.Progress = 0.0f;
    real.Tips = "Downloading 0%";
    // The report of 0 lies below the animated position, so the bar holds its place; the following
    // frame shows that the animation was stopped too and not just overruled once.
    bus->SendMessage(real);
    EXPECT_FLOAT_EQ(view->Progress(), midway);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(view->Progress(), midway);  // the animation no longer moves it
    real.Progress = 0.5f;
    real.Tips = "Downloading 50%";
    bus->SendMessage(real);
    const float half = 0.5f;
    EXPECT_FLOAT_EQ(view->Progress(), half);
    EXPECT_EQ(Text(E().progressTip), "50%");
    EXPECT_EQ(Text(E().tipsTxt), "Downloading 50%");
    Frame(0.1f);
    EXPECT_FLOAT_EQ(view->Progress(), half);  // the animation no longer moves it

    // A later step starts from wherever the bar stands, and never goes past full.
    fake.Progress = 1.5f;
    // A quarter of a second for the whole step. After one frame of 0.01 seconds, 4% of that time,
    // the bar may have moved only a little from 0.5; a jump towards the target would break the
    // upper limit of 0.7.
    fake.Time = 0.25f;
    bus->SendMessage(fake);
    Frame(0.01f);
    EXPECT_GE(view->Progress(), half);
    EXPECT_LT(view->Progress(), half + 0.2f);
    // One second outlasts the 0.25 seconds of the step, so the bar has reached its end: the target
    // of 1.5 is held to 1.0 and the label to 100%.
    FramesFor(1.0f, 0.1f);
    EXPECT_FLOAT_EQ(view->Progress(), 1.0f);
    EXPECT_EQ(Text(E().progressTip), "100%");

    // A step below where the bar stands leaves it there.
    fake.Progress = 0.15f;
    bus->SendMessage(fake);
    // Time is still 0.25 from the step before, so this wait covers the whole step and would show
    // any move back towards 0.15.
    FramesFor(1.0f, 0.1f);
    EXPECT_FLOAT_EQ(view->Progress(), 1.0f);
}

TEST_F(LaunchScreen, TipEventsDownloadFiguresAndStartEvents) {
    bus->SendMessage(RefreshUILaunchEvent(std::string("Checking")));
    EXPECT_EQ(Text(E().tipsTxt), "Checking");
    bus->SendMessage(RefreshUILaunchEvent());  // no tip: unchanged
    EXPECT_EQ(Text(E().tipsTxt), "Checking");

    EXPECT_FALSE(Shown(E().downloadStatsTxt));
    UpdateDownloadStatsEvent stats;
    // Sizes are given in bytes and shown in units of 1024 * 1024, so these become 3.0 MB and 50.0
    // MB.
    stats.CurrentBytes = 3 * 1024 * 1024;
    stats.TotalBytes = 50 * 1024 * 1024;
    stats.BytesPerSecond = 1.5 * 1024 * 1024;
    // Shown as 0:32 and not cut to 0:31, in contrast to the progress percentage.
    stats.SecondsLeft = 31.6;
    bus->SendMessage(stats);
    EXPECT_TRUE(Shown(E().downloadStatsTxt));
    EXPECT_EQ(Text(E().downloadStatsTxt), "3.0 MB / 50.0 MB   1.5 MB/s   0:32 left");
    stats.BytesPerSecond = 0;  // no rate yet
    // A negative value means that no estimate exists. With the rate at 0 as well, both parts drop
    // out and only the two sizes remain.
    stats.SecondsLeft = -1;
    bus->SendMessage(stats);
    EXPECT_EQ(Text(E().downloadStatsTxt), "3.0 MB / 50.0 MB");
    // An event with its default values hides the figures, so the sender needs no separate message
    // to end the display.
    bus->SendMessage(UpdateDownloadStatsEvent());  // the download is over
    EXPECT_FALSE(Shown(E().downloadStatsTxt));
}

TEST_F(LaunchScreen, ForceUpdatePanelOpensTheStoreAndQuits) {
    ForceUpdateEvent force;
    force.Url = "https://store.example/zelk";
    bus->SendMessage(force);
    EXPECT_TRUE(view->IsPanelShown());
    // Without a cancel button, confirming is the one answer the panel offers. Showing it does not
    // quit yet; opening the URL and asking to quit both wait for the press.
    EXPECT_FALSE(view->PanelHasCancel());
    EXPECT_EQ(view->PanelContent(), Buildin(BuildinTextId::NewVersionTip));
    EXPECT_FALSE(engine::FrameLoop::QuitRequested());
    EXPECT_TRUE(view->PressConfirm());
    EXPECT_EQ(engine::Application::OpenedUrls(), std::vector<std::string>{"https://store.example/zelk"});
    EXPECT_TRUE(engine::FrameLoop::QuitRequested());
}

TEST_F(LaunchScreen, NetworkErrorPanelOnlyQuits) {
    bus->SendMessage(NetworkErrorEvent());
    EXPECT_FALSE(view->PanelHasCancel());
    EXPECT_EQ(view->PanelContent(), Buildin(BuildinTextId::NetworkError) + "(E-101)");
    // The exit status is already 10 while the panel is still up, before anyone has confirmed it.
    EXPECT_EQ(LaunchOutcome::ExitStatus(), 10);
    EXPECT_TRUE(view->PressConfirm());
    EXPECT_TRUE(engine::FrameLoop::QuitRequested());
}

TEST_F(LaunchScreen, ConfirmPanelEventShowsTheTwoButtonPanel) {
    int confirmed = 0;
    ShowConfirmPanelEvent panel;
    panel.Title = "Tips";
    panel.Content = "Download?";
    panel.ConfirmBtnContent = "Yes";
    panel.CancelBtnContent = "No";
    panel.ConfirmAction = [&] { ++confirmed; };
    // PostMessage queues the event, whereas SendMessage delivers it before it returns. The event
    // is moved into the queue, so panel must not be read after this line.
    bus->PostMessage(std::move(panel));
    EXPECT_FALSE(view->IsPanelShown());  // posted: shown on the bus's frame update
    Frame();
    EXPECT_EQ(view->PanelTitle(), "Tips");
    EXPECT_TRUE(view->PanelHasCancel());
    EXPECT_TRUE(view->PressConfirm());
    EXPECT_EQ(confirmed, 1);
}

// The view goes at once; its layout's backdrop stays as a root of its own while its
// shared material runs "_Dissolve" from 0 to 1 (the elements hidden), then goes too, and
// the next screen starts undissolved.
TEST_F(LaunchScreen, DestroyEventRemovesTheScreenAndItsListenersAndDissolvesTheBackdrop) {
    // Loading by path gives the same shared material the screen uses, which lets the test watch
    // the dissolve after the view itself is gone.
    const auto material = engine::Resources::Load<engine::Material>("Engine/Launch/Dissolve");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetFloat("_Dissolve"), 0.0f);
    bus->SendMessage(DestroyUILaunchEvent());
    Frame();
    // The view is looked up by name from here on, because the object behind the fixture's view
    // pointer has been removed.
    EXPECT_EQ(engine::GameObject::Find("UILaunch"), nullptr);
    engine::GameObject* backdrop = engine::GameObject::Find("LaunchScreen");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->Parent(), nullptr);
    EXPECT_EQ(engine::GameObject::Find("LaunchScreen/Progress"), nullptr);  // hidden
    // Half the duration must leave the value strictly between 0 and 1. A further full duration
    // then overshoots the end, and the value has to stop at exactly 1.
    Frame(UILaunch::DissolveSeconds / 2);
    const float halfway = material->GetFloat("_Dissolve");
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 1.0f);
    Frame(UILaunch::DissolveSeconds);
    EXPECT_EQ(material->GetFloat("_Dissolve"), 1.0f);
    // The backdrop is still there in the frame that reaches 1; it takes one more frame until it
    // can no longer be found.
    Frame();
    EXPECT_EQ(engine::GameObject::Find("LaunchScreen"), nullptr);
    bus->SendMessage(NetworkErrorEvent());  // nobody listens any more
    UpdateFakeProgressEvent fake;
    fake.Progress = 0.5f;
    bus->SendMessage(fake);
    // A listener still registered would write this log line on receiving the event, as the fake
    // progress test shows, so its absence proves that the listener was removed.
    EXPECT_FALSE(Logged(engine::LogType::Log, "UpdateFakeProgressEvent 0.5"));

    // Loading the screen again has to reset the shared material, which the finished dissolve left
    // at 1.
    EXPECT_NE(LoadLaunchScene(), nullptr);
    EXPECT_EQ(material->GetFloat("_Dissolve"), 0.0f);
}

// The step before each launch task moves the bar to the task's share; other classes and
// InitGame get nothing.
TEST(UIEnterProgress, ShareOfEachLaunchTask) {
    // A type the launcher does not know. ProgressOf works on the type alone, so no task has to be
    // created, and it returns an empty result, which is distinct from a share of 0.
    struct Other {};
    EXPECT_FLOAT_EQ(*UIEnter::ProgressOf(typeid(RequestRemoteProjectConfigNew)), 0.10f);
    EXPECT_FLOAT_EQ(*UIEnter::ProgressOf(typeid(RequestRemoteProjectConfig)), 0.10f);
    EXPECT_FLOAT_EQ(*UIEnter::ProgressOf(typeid(CheckForceUpdate)), 0.15f);
    EXPECT_FLOAT_EQ(*UIEnter::ProgressOf(typeid(CheckHotfixUpdate)), 0.25f);
    EXPECT_FLOAT_EQ(*UIEnter::ProgressOf(typeid(EnterHotfix)), 0.35f);
    EXPECT_FALSE(UIEnter::ProgressOf(typeid(InitGame)));
    EXPECT_FALSE(UIEnter::ProgressOf(typeid(Other)));
}

}  // namespace
}  // namespace zelk::client::test

namespace zelk::client::test {
namespace {

// Run contains no co_return, so it is an ordinary function and not a coroutine: the exception
// leaves the call itself instead of being kept in the returned task. The launch must therefore
// guard the call to Run as well as the wait for its result.
class ThrowingTask : public core::ITask {
public:
    int Order() const override { return 20; }
    async::Task<bool> Run() override {
        ++runs;
        throw std::runtime_error("broken step");
    }
    // Static, so the count belongs to the class and not to one instance; a test has to reset it
    // before it starts.
    static inline int runs = 0;
};

// Stands for the step after the broken one. Its Order of 30 is higher than the 20 of ThrowingTask,
// so any run it counts means that the launch went on after the error.
class CountingTask : public core::ITask {
public:
    int Order() const override { return 30; }
    async::Task<bool> Run() override {
        ++runs;
        co_return true;
    }
    static inline int runs = 0;
};

// Uses LaunchTest directly, because LaunchScreen would load the scene during set-up, before the
// test could put its own tasks in place.
class FailingLaunch : public LaunchTest {};

// A launch step that breaks instead of reporting: logged, the quit panel, nothing after it.
TEST_F(FailingLaunch, AnErrorEscapingATaskIsLoggedAndShowsTheQuitPanel) {
    ThrowingTask::runs = CountingTask::runs = 0;
    // Listed in the opposite order to their Order values, so the result also depends on the launch
    // sorting them. Run in list order, CountingTask would have counted once.
    tasks = {std::make_shared<CountingTask>(), std::make_shared<ThrowingTask>()};
    UILaunch* view = LoadLaunchScene();
    ASSERT_NE(view, nullptr);
    FramesFor(0.5f);
    EXPECT_EQ(ThrowingTask::runs, 1);
    EXPECT_EQ(CountingTask::runs, 0);  // sorted: Order 30 would have come after
    EXPECT_TRUE(Logged(engine::LogType::Exception, "broken step"));
    ASSERT_TRUE(view->IsPanelShown());
    EXPECT_FALSE(view->PanelHasCancel());
    EXPECT_EQ(view->PanelContent(), Buildin(BuildinTextId::LaunchFailed) + "(E-901)");
    EXPECT_TRUE(Logged(engine::LogType::Error, "Launch failed: unexpected E-901: broken step"));
    EXPECT_TRUE(view->PressConfirm());
    EXPECT_TRUE(engine::FrameLoop::QuitRequested());
    // This failure has its own exit status, 15, where the network error panel gives 10.
    EXPECT_EQ(LaunchOutcome::ExitStatus(), 15);
}

}  // namespace
}  // namespace zelk::client::test
