// What zelk-launcher adds around the launch scene: the screen (a window, the terminal or
// plain log lines: `ScreenChoice`), panels answered without a person (--answer, or no
// terminal to type on; a failure panel's retry waits for its countdown and is pressed at
// most --max-retries times, then the panel is cancelled), and the tear-down on SIGINT and
// SIGTERM.
//
// Thread affinity: main thread, except the signal handler, which only records the signal.
#pragma once

#include <memory>

#include "CommandLine.h"

namespace engine {
class Renderer;
}
class ScreenChoice;

class LaunchHost {
public:
    explicit LaunchHost(LauncherOptions options);
    ~LaunchHost();

    /// SIGINT and SIGTERM ask the frame loop to stop after its frame; the run then ends
    /// with the engine's tear-down. A second signal ends the process at once.
    static void InstallSignalHandlers();
    /// 128 + the signal that ended the run, or 0.
    static int SignalExitStatus();

    /// Chooses the screen and the console output; installs the per-frame panel answers
    /// and the log line "zelk-launcher: launch screen removed" once the hot-update code
    /// has destroyed the launch screen.
    void Attach();
    /// Removes the renderer (the terminal gets its mode back).
    void Detach();

    /// Whether a person can answer the screen's panels: a window is shown, or the terminal
    /// screen with standard input and output both terminals.
    bool Interactive() const;

private:
    void AnswerPanels();

    LauncherOptions _options;
    std::unique_ptr<ScreenChoice> _screen;
    int _pump = 0;
    bool _panelSeen = false;
    bool _screenSeen = false;  // the launch screen existed at the last frame
    int _retries = 0;          // failure panels answered with confirm (retry)
};
