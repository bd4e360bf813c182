/*
 * Puts the launch screen up and tends it from a pump in the frame loop. The pump turns a recorded
 * signal into a quit request, then answers the panel on show if no person is expected to. `Attach`
 * needs a bound frame loop, and `Detach` takes the pump and the renderer away again. What the pump
 * saw in the last frame is kept in members, so that changes are logged once.
 */
#include "LaunchHost.h"

#include "ScreenChoice.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "launcher/ui/uilaunch/UILaunch.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/render/Renderer.h"

namespace {

volatile std::sig_atomic_t g_signal = 0;

void OnStopSignal(int signal) {
    // The status is 128 plus the signal, so Ctrl-C (2) gives 130. `_exit` is allowed inside a
    // signal handler; it skips destructors and stream flushing.
    if (g_signal != 0)
        ::_exit(128 + signal);  // asked twice: no second tear-down
    g_signal = signal;
}

const char* SignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "signal";
}

}  // namespace

LaunchHost::LaunchHost(LauncherOptions options)
    : _options(std::move(options)), _screen(std::make_unique<ScreenChoice>(_options)) {}

// Defined here, where `ScreenChoice` is a complete type, because the unique_ptr has to delete it.
// The pump holds `this`, so it must be gone before the object is.
LaunchHost::~LaunchHost() {
    Detach();
}

void LaunchHost::InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int LaunchHost::SignalExitStatus() {
    return g_signal != 0 ? 128 + g_signal : 0;
}

void LaunchHost::Attach() {
    _screen->Install();
    _pump = engine::FrameLoop::AddPump([this] {
        // Logging waits for the pump because it is not allowed in a signal handler. Testing
        // `QuitRequested` keeps the line from repeating on later frames.
        if (g_signal != 0 && !engine::FrameLoop::QuitRequested()) {
            engine::Debug::Log(std::string("zelk-launcher: ") + SignalName(g_signal) +
                               " received, shutting down");
            engine::FrameLoop::Quit();
        }
        AnswerPanels();
    });
}

void LaunchHost::Detach() {
    if (_pump != 0)
        engine::FrameLoop::RemovePump(_pump);
    _pump = 0;
    engine::Renderer::Install(nullptr);
}

void LaunchHost::AnswerPanels() {
    engine::GameObject* screen = engine::GameObject::Find("UILaunch");
    UILaunch* view = screen != nullptr ? screen->GetComponent<UILaunch>() : nullptr;
    if (view == nullptr && _screenSeen)
        engine::Debug::Log("zelk-launcher: launch screen removed");
    _screenSeen = view != nullptr;
    const bool shown = view != nullptr && view->IsPanelShown();
    if (shown && !_panelSeen) {
        const std::string title = view->PanelTitle();
        engine::Debug::Log("zelk-launcher: panel" + (title.empty() ? std::string() : " \"" + title + "\"") +
                           ": " + view->PanelContent());
    }
    _panelSeen = shown;
    if (!shown)
        return;
    if (Interactive() && !_options.answer)
        return;  // a person answers with the keyboard or the mouse
    const bool failure = !view->PanelSupportCode().empty();
    // A panel without a cancel button is confirmed even under "--answer cancel", since it offers
    // no cancel to press.
    bool confirm = _options.answer == LauncherOptions::Answer::Confirm || !view->PanelHasCancel();
    // With a limit of 3, retry is pressed at counts 0, 1 and 2; the next failure panel finds 3 and
    // is cancelled. The count runs over the whole launch and is not reset between panels.
    if (confirm && failure && view->PanelHasCancel() && _retries >= _options.maxRetries) {
        engine::Debug::Log("zelk-launcher: " + std::to_string(_retries) +
                           " retries spent (--max-retries), giving up");
        confirm = false;
    }
    // `_panelSeen` stays true, so the next frame tries again without logging the panel's text a
    // second time.
    if (confirm && !view->PanelConfirmReady())
        return;  // the retry's back-off is still counting down
    engine::Debug::Log(std::string("zelk-launcher: panel answered with ") + (confirm ? "confirm" : "cancel"));
    // Cleared before the press, so that a panel which replaces this one by the next frame is
    // logged as new.
    _panelSeen = false;
    if (confirm) {
        if (failure && view->PanelHasCancel())
            ++_retries;
        view->PressConfirm();
    } else {
        view->PressCancel();
    }
}

bool LaunchHost::Interactive() const {
    switch (_screen->Shown()) {
        case ScreenChoice::Screen::Window:
            return true;
        case ScreenChoice::Screen::Terminal:
            // The terminal screen reads its keys from standard input and draws on standard
            // output: without both a person cannot answer.
            return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
        case ScreenChoice::Screen::Plain:
            break;
    }
    return false;
}
