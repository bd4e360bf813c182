// Which screen zelk-launcher shows the launch on, and putting it up: a desktop window
// (`WindowRenderer`), the terminal (`TerminalRenderer`) or none (plain log lines).
//
//   ScreenChoice screen(options);   // after FrameLoop::Bind
//   screen.Install();               // the window, else the terminal or plain lines
//   if (screen.Shown() == Screen::Plain) ...
//
// Without --screen the window is taken when a display is named in the environment, else
// the terminal when standard output is one, else plain lines. A window that cannot open,
// or whose display goes away later, gives way to the terminal or plain choice with a
// logged warning; the launch goes on. Only the window screen loads the window module
// (SDL and the display's libraries, `WindowRenderer::Create`); the others never map it.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CommandLine.h"

class ScreenChoice {
public:
    using Screen = LauncherOptions::Screen;

    /// The command-line flags this class reads (each takes a value).
    static bool TakesValue(std::string_view flag);
    /// Reads one of those flags into `options`; the usage error when the value is wrong.
    static std::optional<std::string> ParseOption(std::string_view flag, const std::string& value,
                                                  LauncherOptions& options);
    /// The --help lines of those flags.
    static const char* HelpLines();

    /// The screen taken without --screen.
    static Screen Default(bool displayAvailable, bool stdoutIsTerminal);
    static const char* Name(Screen screen);

    explicit ScreenChoice(const LauncherOptions& options);
    ~ScreenChoice();
    ScreenChoice(const ScreenChoice&) = delete;
    ScreenChoice& operator=(const ScreenChoice&) = delete;

    /// Installs the chosen renderer (none for plain lines) and sets the console output to
    /// match: records reach standard output unless the terminal screen owns it.
    void Install();
    /// What is shown now (a window that gave way reports its replacement).
    Screen Shown() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};
