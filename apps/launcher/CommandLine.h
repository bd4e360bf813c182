// The command line of zelk-launcher: what the player (or a script) asks of one run.
//
//   auto parsed = CommandLine::Parse(argc, argv);
//   if (parsed.action == CommandLine::Action::Usage) { fputs(parsed.error...); return 2; }
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/engine/app/Application.h"

struct LauncherOptions {
    enum class Answer { Confirm, Cancel };
    enum class Screen { Window, Terminal, Plain };

    /// Empty: the platform's per-user data folder.
    std::filesystem::path dataPath;
    /// Empty: "<executable folder>/data".
    std::filesystem::path builtinPath;
    std::optional<engine::InternetReachability> network;
    std::optional<std::string> language;
    bool headless = false;
    std::optional<Answer> answer;
    /// Failure panels answered with retry before one is cancelled (--answer runs).
    int maxRetries = 3;
    /// Empty: chosen at start (see `ScreenChoice`).
    std::optional<Screen> screen;
    /// Empty: no screenshot.
    std::filesystem::path screenshot;
    double screenshotAt = 0;
};

class CommandLine {
public:
    enum class Action { Run, Help, Version, Usage };

    struct Parsed {
        Action action = Action::Run;
        LauncherOptions options;
        /// For Action::Usage: what was wrong.
        std::string error;
    };

    static Parsed Parse(int argc, const char* const* argv);
    /// The --help text (flags, defaults, exit codes).
    static std::string HelpText();
    /// The one-line usage summary.
    static std::string UsageLine();
};
