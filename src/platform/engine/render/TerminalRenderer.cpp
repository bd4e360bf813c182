#include "platform/engine/render/TerminalRenderer.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

#include "platform/engine/ui/Button.h"

namespace engine {

struct TerminalRenderer::SavedMode {
    termios mode{};
};

namespace {

// The input mode to put back if the process ends by a signal or by exit() while a
// renderer has the terminal in key mode (so the shell is not left without echo).
int restoreFd = -1;
termios restoreMode{};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(kSignals)];

void RestoreTerminal() {
    if (restoreFd >= 0)
        ::tcsetattr(restoreFd, TCSANOW, &restoreMode);
}

// Puts the terminal back, then lets the handler that was there before decide (an
// application that tears down on SIGTERM keeps doing so); without one, the signal's
// default action ends the process.
void OnFatalSignal(int signal) {
    RestoreTerminal();  // async-signal-safe
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] != signal)
            continue;
        const struct sigaction& previous = previousActions[i];
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
            previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
            return;
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void GuardTerminal(int fd, const termios& mode) {
    static const bool atExit = (std::atexit(RestoreTerminal), true);
    (void)atExit;
    restoreMode = mode;
    restoreFd = fd;
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previousActions[i]);
}

void UnguardTerminal() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previousActions[i], nullptr);
    restoreFd = -1;
}

constexpr int kNoInput = -2;

// Content texts reach the terminal: control bytes (escape sequences) are blanked.
std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto cut = text.find('\n');
        lines.push_back(Printable(text.substr(0, cut)));
        text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
    }
    return lines;
}

// A filled image's bar; its label (a text on or under the image) replaces the computed
// percentage, so the bar reads what the screen's own percentage text says.
std::string Bar(float fill, int width, const std::string* label) {
    const float clamped = std::clamp(fill, 0.0f, 1.0f);
    const int full = static_cast<int>(std::lround(clamped * static_cast<float>(width)));
    const std::string cells = std::string(full, '#') + std::string(width - full, '-');
    if (label != nullptr)
        return fmt::format("[{}] {:>4}", cells, Printable(*label));
    return fmt::format("[{}] {:3d}%", cells, static_cast<int>(clamped * 100.0f));
}

bool Under(const DrawItem& item, const DrawItem& owner) {
    return item.path == owner.path || item.path.starts_with(owner.path + "/");
}

// The first text on or under a filled image.
const std::string* BarLabel(const DrawItem& bar, const DrawList& frame) {
    for (const auto& item : frame) {
        if (item.kind == DrawItem::Kind::Text && Under(item, bar))
            return &item.text;
    }
    return nullptr;
}

bool Clickable(const DrawItem& item) {
    return item.kind == DrawItem::Kind::Button && item.interactable && item.button;
}

// A text drawn on or under a button is its label, shown with the button; one on or under
// a filled image is the bar's label, shown on the bar's line.
bool IsLabel(const DrawItem& text, const DrawList& frame) {
    return std::any_of(frame.begin(), frame.end(), [&](const DrawItem& owner) {
        const bool labels =
            owner.kind == DrawItem::Kind::Button || (owner.kind == DrawItem::Kind::Image && owner.filled);
        return labels && Under(text, owner);
    });
}

}  // namespace

TerminalRenderer::TerminalRenderer() : TerminalRenderer(Options{}) {}

TerminalRenderer::TerminalRenderer(Options options) : _options(options) {
    if (_options.out == nullptr)
        _options.out = stdout;
    _interactive =
        _options.interactive < 0 ? ::isatty(::fileno(_options.out)) == 1 : _options.interactive != 0;
    if (_options.inputFd == -1)
        _options.inputFd = ::isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : kNoInput;
    if (_options.inputFd >= 0 && ::isatty(_options.inputFd) == 1) {
        // Keys without Enter and without echo; reads never wait (VMIN = VTIME = 0).
        auto saved = std::make_unique<SavedMode>();
        if (::tcgetattr(_options.inputFd, &saved->mode) == 0) {
            termios raw = saved->mode;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            GuardTerminal(_options.inputFd, saved->mode);
            if (::tcsetattr(_options.inputFd, TCSANOW, &raw) == 0) {
                _savedMode = saved.release();
            } else {
                UnguardTerminal();
            }
        }
    }
}

TerminalRenderer::~TerminalRenderer() {
    if (_savedMode != nullptr) {
        ::tcsetattr(_options.inputFd, TCSANOW, &_savedMode->mode);
        UnguardTerminal();
        delete _savedMode;
    }
}

std::vector<std::string> TerminalRenderer::Layout(const DrawList& frame) const {
    std::vector<std::string> lines;
    std::string buttons;
    int key = 1;
    for (const auto& item : frame) {
        switch (item.kind) {
            case DrawItem::Kind::Image:
                if (item.filled)
                    lines.push_back(Bar(item.fillAmount, _options.barWidth, BarLabel(item, frame)));
                break;
            case DrawItem::Kind::Text:
                if (!IsLabel(item, frame)) {
                    for (auto& line : SplitLines(item.text))
                        lines.push_back(std::move(line));
                }
                break;
            case DrawItem::Kind::Button:
                if (Clickable(item) && key <= 9) {
                    if (!buttons.empty())
                        buttons += "   ";
                    buttons += fmt::format("[{}] {}", key++, Printable(item.text));
                }
                break;
        }
    }
    if (!buttons.empty())
        lines.push_back(std::move(buttons));
    return lines;
}

bool TerminalRenderer::Press(const DrawList& frame, char key) {
    if (key < '1' || key > '9')
        return false;
    int index = key - '1';
    for (const auto& item : frame) {
        if (!Clickable(item))
            continue;
        if (index-- == 0) {
            Button* button = item.button.Get();
            return button != nullptr && button->Click();
        }
    }
    return false;
}

void TerminalRenderer::Draw(const DrawList& frame) {
    auto lines = Layout(frame);
    if (lines != _shown) {
        std::string text = _interactive ? "\x1b[H\x1b[J" : "";
        for (const auto& line : lines)
            text += line + "\n";
        if (!_interactive)
            text += "\n";
        std::fwrite(text.data(), 1, text.size(), _options.out);
        std::fflush(_options.out);
        _shown = std::move(lines);
    }
    ReadKeys(frame);
}

void TerminalRenderer::ReadKeys(const DrawList& frame) {
    if (_options.inputFd < 0)
        return;
    pollfd fd{_options.inputFd, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP)))
        return;
    char keys[16];
    const ssize_t n = ::read(_options.inputFd, keys, sizeof keys);
    if (n <= 0) {
        _options.inputFd = kNoInput;  // end of input: stop asking
        return;
    }
    for (ssize_t i = 0; i < n; ++i)
        Press(frame, keys[i]);
}

}  // namespace engine
