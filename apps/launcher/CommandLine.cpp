/*
 * Turns argv into a `Parsed`: an action plus the `LauncherOptions` of the run. Arguments are read
 * from left to right, and a mistake, a help flag or a version flag ends the reading at once. The
 * screen and screenshot flags are handed to `ScreenChoice`, which writes into the same options and
 * supplies their help lines, so a change to those flags belongs there. Nothing is printed here:
 * main prints the text and picks the exit status from the action.
 */
#include "CommandLine.h"

#include <cstdlib>
#include <string_view>

#include "ScreenChoice.h"

namespace {

constexpr const char* kUsage =
    "usage: zelk-launcher [--data-path DIR] [--builtin-path DIR] [--network mobile|local|none]\n"
    "                     [--language TAG] [--headless] [--answer confirm|cancel [--max-retries N]]\n"
    "                     [--screen window|terminal|plain] [--screenshot FILE [--screenshot-at SECONDS]]\n"
    "       zelk-launcher --help | --version\n";

// The raw string opens with a line break, which leaves a blank line after the usage text it is
// appended to. The @SCREEN@ marker stands directly before the --help line, so the text put in its
// place has to end with a line break.
constexpr const char* kHelp = R"(
Boots the game: lays out the data folder, reads the built-in files, shows the launch
screen and runs the launch (remote configuration, store update check, content update,
entry into the game) until the application quits.

options:
  --data-path DIR      the writable data folder (preferences, log file "zelk.log",
                       caches); default: $XDG_DATA_HOME/com.zelk.game, or
                       ~/.local/share/com.zelk.game without XDG_DATA_HOME
  --builtin-path DIR   the built-in files folder (build settings, resources);
                       default: the "data" folder beside the executable. The
                       engine's own resources (fonts, launch layout) are its "engine"
                       folder, or else the installed SDK's share/zelk/engine
  --network KIND       the network the device reports: mobile (mobile data), local
                       (a local network) or none; default: local while a network
                       interface other than loopback is up, else none
  --language TAG       the device language, such as en-GB or zh-Hant-TW; default: from
                       the locale environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
  --headless           draw no launch screen; log lines go to standard output
  --answer ANSWER      answer every panel of the launch screen with confirm or cancel
                       instead of waiting for a key; without a terminal panels are
                       answered with cancel unless this says otherwise
  --max-retries N      with --answer confirm: how many times a failure panel's retry is
                       pressed (each after its countdown of 1, 2, 4 ... at most 30 s)
                       before the next failure panel is cancelled; default 3
@SCREEN@  --help               this text
  --version            the launcher's version

In the window the launch screen's buttons are clicked with the mouse, or with Tab and
Enter (Escape cancels). On a terminal the launch screen shows the progress bar, the tip, the step message, the
download figures and panels whose buttons are pressed with the digit keys; otherwise
each log record is a plain line.

exit status:
  0    the game ran and quit
  1    it could not start: a data folder that cannot be created or written, a built-in
       configuration file that is not valid or holds a value of the wrong type
  2    a wrong command line
  3    the launch ended before the game without a failure (a download over mobile
       data declined, the window closed)
  4    a store update is required (the new-version panel; its button opens the store)
  10   the launch ended at a failure panel: the network is not available
  11   ... the server refused (a gateway code, code 0 without data, an HTTP error)
  12   ... the content could not be verified (signature, rollback, expiry, manifest,
       hash)
  13   ... not enough storage
  14   ... the game files are incomplete (the game's code or entry cannot be loaded)
  15   ... an unexpected error
  130  ended by SIGINT (Ctrl-C), after the engine's tear-down and a flushed log
  143  ended by SIGTERM, likewise
)";

// Starts from a fresh `Parsed`, so options read before the mistake are dropped and the caller sees
// the defaults.
CommandLine::Parsed Usage(std::string error) {
    CommandLine::Parsed parsed;
    parsed.action = CommandLine::Action::Usage;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

std::string CommandLine::HelpText() {
    std::string help = std::string(kUsage) + kHelp;
    // The 8 is the length of the marker. `find` has to succeed, because `replace` throws
    // std::out_of_range on npos, so the marker must stay in kHelp.
    help.replace(help.find("@SCREEN@"), 8, ScreenChoice::HelpLines());
    return help;
}

std::string CommandLine::UsageLine() {
    return kUsage;
}

CommandLine::Parsed CommandLine::Parse(int argc, const char* const* argv) {
    Parsed parsed;
    LauncherOptions& o = parsed.options;
    // Index 0 is the program's name. The order of arguments decides: "--help --bogus" gives Help,
    // "--bogus --help" gives a usage error, and when an option is repeated the later value
    // replaces the earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            parsed.action = Action::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.action = Action::Version;
            return parsed;
        }
        if (arg == "--headless") {
            o.headless = true;
            continue;
        }
        // This list and the chain of branches below must agree: a flag added here without a branch
        // would swallow its value and change nothing.
        const bool takesValue = arg == "--data-path" || arg == "--builtin-path" || arg == "--network" ||
                                arg == "--language" || arg == "--answer" || arg == "--max-retries";
        if (!takesValue && !ScreenChoice::TakesValue(arg))
            return Usage("unknown option " + std::string(arg));
        // An empty value counts as missing, so the number parsing below has at least one character
        // to look at. A leading dash is not special in a value: "--data-path --headless" makes
        // "--headless" the folder.
        if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
            return Usage("option " + std::string(arg) + " needs a value");
        }
        const std::string value = argv[++i];
        if (ScreenChoice::TakesValue(arg)) {
            if (auto error = ScreenChoice::ParseOption(arg, value, o))
                return Usage(*error);
            continue;
        }
        if (arg == "--data-path") {
            o.dataPath = value;
        } else if (arg == "--builtin-path") {
            o.builtinPath = value;
        } else if (arg == "--language") {
            o.language = value;
        } else if (arg == "--network") {
            if (value == "mobile") {
                o.network = engine::InternetReachability::MobileData;
            } else if (value == "local") {
                o.network = engine::InternetReachability::LocalNetwork;
            } else if (value == "none") {
                o.network = engine::InternetReachability::NotReachable;
            } else {
                return Usage("--network takes mobile, local or none, not " + value);
            }
        } else if (arg == "--max-retries") {
            char* end = nullptr;
            const long retries = std::strtol(value.c_str(), &end, 10);
            // `end` marks where the number stopped: "12x" stops at the x and "abc" at its first
            // letter, and both are refused. A number too large for a long comes back as LONG_MAX
            // or LONG_MIN, which the range test refuses; the same range makes the cast to int
            // lossless.
            if (*end != '\0' || retries < 0 || retries > 1000)
                return Usage("--max-retries takes a whole number from 0 to 1000, not " + value);
            o.maxRetries = static_cast<int>(retries);
        } else if (arg == "--answer") {
            // Leaving `answer` unset is a third state: it lets `LaunchHost` wait for a person
            // where the screen is interactive.
            if (value == "confirm") {
                o.answer = LauncherOptions::Answer::Confirm;
            } else if (value == "cancel") {
                o.answer = LauncherOptions::Answer::Cancel;
            } else {
                return Usage("--answer takes confirm or cancel, not " + value);
            }
        }
    }
    // `action` still holds its default, Run. Options are not checked against one another here; a
    // screenshot asked for without a window, for example, is met with a warning in
    // `ScreenChoice::Install`.
    return parsed;
}
