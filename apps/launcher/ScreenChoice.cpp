/*
 * Reads the screen flags, decides between window, terminal and plain lines, and installs the
 * matching renderer along with the console setting. A window that fails to open, or loses its
 * display later, is replaced through the same two steps: `WithoutWindow` picks the substitute and
 * `Unwindowed` builds it. The choice lives in a shared `State`, because the window's fallback can
 * run after `Install` has returned and has to update what `Shown` reports.
 */
#include "ScreenChoice.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/engine/app/Debug.h"
#include "platform/engine/render/Renderer.h"
#include "platform/engine/render/TerminalRenderer.h"
#include "platform/engine/render/WindowRenderer.h"

using Screen = ScreenChoice::Screen;

// Sanitizer builds: the session bus connection SDL's video start-up opens is kept for the
// process and never freed; LeakSanitizer must not end every windowed run with a failure.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime looks up
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// Shared with the window's fallback, which runs from inside a frame after the display
// went away; the ScreenChoice may be gone by then only if the renderer is too.
struct ScreenChoice::State {
    // Kept because the fallback needs `headless` and `screen` again when the display goes away.
    LauncherOptions options;
    Screen shown = Screen::Plain;
};

namespace {

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// The screen without a window: the terminal when standard output is one, unless the
// command line asked for plain lines.
Screen WithoutWindow(const LauncherOptions& options) {
    // "--screen terminal" does not force a terminal here: with standard output sent to a file the
    // result is Plain. An unset `screen` compares unequal to Plain and goes on to the terminal
    // test.
    if (options.headless || options.screen == Screen::Plain)
        return Screen::Plain;
    return StdoutIsTerminal() ? Screen::Terminal : Screen::Plain;
}

// Installs the terminal renderer or nothing; the console carries the records unless the
// terminal screen owns standard output.
std::shared_ptr<engine::Renderer> Unwindowed(Screen screen) {
    engine::Debug::SetConsoleEnabled(screen != Screen::Terminal);
    if (screen == Screen::Terminal)
        return std::make_shared<engine::TerminalRenderer>();
    return nullptr;
}

}  // namespace

bool ScreenChoice::TakesValue(std::string_view flag) {
    return flag == "--screen" || flag == "--screenshot" || flag == "--screenshot-at";
}

std::optional<std::string> ScreenChoice::ParseOption(std::string_view flag, const std::string& value,
                                                     LauncherOptions& options) {
    if (flag == "--screen") {
        if (value == "window") {
            options.screen = Screen::Window;
        } else if (value == "terminal") {
            options.screen = Screen::Terminal;
        } else if (value == "plain") {
            options.screen = Screen::Plain;
        } else {
            return "--screen takes window, terminal or plain, not " + value;
        }
    } else if (flag == "--screenshot") {
        options.screenshot = value;
    } else if (flag == "--screenshot-at") {
        char* end = nullptr;
        const double seconds = std::strtod(value.c_str(), &end);
        // The range test is negated as a whole so that "nan", which strtod accepts, is refused:
        // both of its comparisons are false. "inf" fails the upper bound, "2s" leaves the s
        // unread, and text without a number leaves `end` at the start.
        if (end == value.c_str() || *end != '\0' || !(seconds >= 0 && seconds < 1e6))
            return "--screenshot-at takes a number of seconds, not " + value;
        options.screenshotAt = seconds;
    }
    // Also reached by a flag that is none of the three, which leaves `options` as it was;
    // `CommandLine::Parse` asks `TakesValue` first.
    return std::nullopt;
}

const char* ScreenChoice::HelpLines() {
    return R"(  --screen SCREEN      where the launch screen is drawn: window (a desktop window;
                       closing it quits), terminal, or plain (log lines only);
                       default: window when a display is named (DISPLAY or
                       WAYLAND_DISPLAY), else terminal when standard output is one,
                       else plain. A window that cannot open, or whose display goes
                       away, gives way to terminal or plain with a warning
  --screenshot FILE    write a PNG of the window to FILE (window screen only)
  --screenshot-at SEC  when: the first frame after SEC seconds; default 0
)";
}

Screen ScreenChoice::Default(bool displayAvailable, bool stdoutIsTerminal) {
    // A display wins over a terminal: started from a shell on a desktop, with both arguments true,
    // the result is Window.
    if (displayAvailable)
        return Screen::Window;
    return stdoutIsTerminal ? Screen::Terminal : Screen::Plain;
}

const char* ScreenChoice::Name(Screen screen) {
    switch (screen) {
        case Screen::Window:
            return "window";
        case Screen::Terminal:
            return "terminal";
        case Screen::Plain:
            return "plain";
    }
    return "plain";
}

ScreenChoice::ScreenChoice(const LauncherOptions& options) : _state(std::make_shared<State>()) {
    _state->options = options;
}

ScreenChoice::~ScreenChoice() = default;

void ScreenChoice::Install() {
    const LauncherOptions& options = _state->options;
    // Headless beats "--screen", and "--screen" beats what the environment offers.
    Screen wanted = options.headless ? Screen::Plain
                    : options.screen
                        ? *options.screen
                        : Default(engine::WindowRenderer::DisplayAvailable(), StdoutIsTerminal());
    if (wanted == Screen::Window) {
        engine::WindowRenderer::Options window;
        window.title = "zelk";
        // Weak, so the renderer does not keep the state alive; if the state is gone, the fallback
        // settles for Plain.
        std::weak_ptr<State> weak = _state;
        window.fallback = [weak]() -> std::shared_ptr<engine::Renderer> {
            auto state = weak.lock();
            const Screen next = state ? WithoutWindow(state->options) : Screen::Plain;
            if (state)
                state->shown = next;
            // Logged before `Unwindowed`, which turns the console off for a terminal screen; in
            // the other order the warning would not reach standard output.
            engine::Debug::LogWarning(std::string("zelk-launcher: the window's display went away; screen: ") +
                                      Name(next));
            return Unwindowed(next);
        };
        std::string why;
        if (auto renderer = engine::WindowRenderer::Create(window, &why)) {
            // The window leaves standard output free, so log records can go there.
            engine::Debug::SetConsoleEnabled(true);
            engine::Renderer::Install(renderer);
            if (!options.screenshot.empty())
                renderer->ScheduleScreenshot(options.screenshot, options.screenshotAt);
            _state->shown = Screen::Window;
            engine::Debug::Log(std::string("zelk-launcher: screen: window (") + renderer->Backend() + ", " +
                               std::to_string(renderer->Width()) + "x" + std::to_string(renderer->Height()) +
                               ")");
            return;
        }
        // Goes on to the windowless path below. With "--screen window" typed on a terminal, for
        // example, `wanted` becomes Terminal.
        wanted = WithoutWindow(options);
        engine::Debug::LogWarning("zelk-launcher: no window (" + why + "); screen: " + Name(wanted));
    }
    // A window that opened has returned by now, so there is nothing to take the picture from.
    if (!options.screenshot.empty())
        engine::Debug::LogWarning("zelk-launcher: --screenshot needs the window screen; no screenshot");
    _state->shown = wanted;
    auto renderer = Unwindowed(wanted);  // the console first: a terminal screen owns standard output
    engine::Debug::Log(std::string("zelk-launcher: screen: ") + Name(wanted));
    engine::Renderer::Install(std::move(renderer));
}

Screen ScreenChoice::Shown() const {
    return _state->shown;
}
