// A renderer for a text terminal (the launcher's screen): filled images become progress
// bars (a text on or under the image is the bar's label, in place of the computed
// percentage), texts become lines, and clickable buttons become keyboard buttons
// "[1] Retry", pressed with the digit keys. The screen is redrawn only when what it shows
// changes.
//
// On a terminal (standard output and input are TTYs) the screen is redrawn in place and
// keys are read without waiting; the input mode is restored when the renderer goes, and
// also on exit() and on a terminating signal (INT, TERM, HUP, QUIT), after which the
// handler installed before the renderer (if any) still runs. One renderer at a time may
// own the terminal.
// Otherwise each changed screen is written as plain lines and input is never read, so the
// renderer never blocks a frame.
//
// Thread affinity: main thread only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/render/Renderer.h"

namespace engine {

class TerminalRenderer : public Renderer {
public:
    /// Where and how the renderer writes and reads.
    struct Options {
        /// Where the screen is written; null means standard output. Not closed by the renderer.
        FILE* out = stdout;
        /// -1: standard input when it is a TTY, else no input.
        int inputFd = -1;
        /// Redraw in place with terminal control codes; default: when `out` is a TTY.
        int interactive = -1;
        /// A progress bar's width in characters, its brackets and label aside.
        int barWidth = 40;
    };

    TerminalRenderer();
    /// Takes the terminal's input mode now when it reads keys from a TTY; restored when it goes.
    explicit TerminalRenderer(Options options);
    ~TerminalRenderer() override;
    TerminalRenderer(const TerminalRenderer&) = delete;
    TerminalRenderer& operator=(const TerminalRenderer&) = delete;

    void Draw(const DrawList& frame) override;

    /// The lines of the screen for a draw list, as `Draw` writes them.
    std::vector<std::string> Layout(const DrawList& frame) const;
    /// Clicks the button bound to key `key` ('1' to '9') in `frame`; false when none.
    static bool Press(const DrawList& frame, char key);

private:
    void ReadKeys(const DrawList& frame);

    Options _options;
    bool _interactive = false;
    std::vector<std::string> _shown;
    struct SavedMode;
    SavedMode* _savedMode = nullptr;
};

}  // namespace engine
