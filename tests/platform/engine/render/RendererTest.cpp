/*
 * Tests the renderers that need no window: one that records frames for inspection and one that
 * draws text lines to a terminal and turns keys into button clicks. A shared fixture builds a
 * small screen, and each test either collects its draw items directly or installs a renderer and
 * steps frames. Pipes, temporary files and pseudo-terminals stand in for a real terminal, so that
 * input, output and the terminal mode can be checked from within the process.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/render/HeadlessRenderer.h"
#include "platform/engine/render/TerminalRenderer.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace engine {
namespace {

// A launch-like screen: a filled bar, a tip line, a hidden panel, and a button with a label.
// A pseudo-terminal pair: `terminal` is the side a program reads keys from.
struct Pty {
    Pty() {
        // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The terminal side can be opened only after grantpt and unlockpt. If a step fails,
        // terminal stays -1, which the tests assert against before using it.
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
            terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        }
    }
    ~Pty() {
        if (terminal >= 0)
            ::close(terminal);
        if (master >= 0)
            ::close(master);
    }
    int master = -1;
    int terminal = -1;
};

class Renderers : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto* screen = GameObject::Create("Launch");
        bar = Child(screen, "Bar")->AddComponent<Image>();
        bar->SetType(Image::Type::Filled);
        // A quarter full gives the 25% that the layout test expects.
        bar->SetFillAmount(0.25f);
        tip = Child(screen, "Tip")->AddComponent<Text>();
        // The escape byte would start a clear-screen sequence if it reached a real terminal, so
        // this text shows whether content is filtered.
        tip->SetText("Checking\x1b[2J version");
        auto* hidden = Child(screen, "Hidden");
        hidden->AddComponent<Text>()->SetText("not shown");
        hidden->SetActive(false);
        auto* retry = Child(screen, "Retry");
        button = retry->AddComponent<Button>();
        Child(retry, "Label")->AddComponent<Text>()->SetText("Retry");
        button->AddClickListener([this] { ++clicks; });
    }
    static GameObject* Child(GameObject* parent, const char* name) {
        auto* o = GameObject::Create(name);
        // The parent gives each object a path such as "Launch/Bar", by which the headless test
        // finds it.
        o->SetParent(parent, false);
        return o;
    }

    Image* bar = nullptr;
    Text* tip = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(Renderers, HeadlessRecordsEachFrameOfActiveElements) {
    auto headless = std::make_shared<HeadlessRenderer>();
    Renderer::Install(headless);
    FrameLoop::Step(0.016f);
    bar->SetFillAmount(0.5f);
    FrameLoop::Step(0.016f);

    // Two steps give two frames, and Find below answers for the later one: the bar is at 0.5, not
    // at the 0.25 set up by the fixture.
    EXPECT_EQ(headless->FrameCount(), 2);
    const DrawItem* drawnBar = headless->Find("Launch/Bar");
    ASSERT_NE(drawnBar, nullptr);
    EXPECT_TRUE(drawnBar->filled);
    EXPECT_FLOAT_EQ(drawnBar->fillAmount, 0.5f);
    EXPECT_EQ(headless->Find("Launch/Hidden"), nullptr);
    const DrawItem* drawnButton = headless->Find("Launch/Retry", DrawItem::Kind::Button);
    ASSERT_NE(drawnButton, nullptr);
    // The text comes from the child label, so a button's draw item carries its caption itself.
    EXPECT_EQ(drawnButton->text, "Retry");
    EXPECT_EQ(drawnButton->button.Get(), button);

    FrameLoop::Reset();  // the installation ends with the engine
    EXPECT_EQ(Renderer::Installed(), nullptr);
}

TEST_F(Renderers, TerminalLayoutShowsBarsTextsAndNumberedButtons) {
    TerminalRenderer::Options options;
    options.inputFd = -2;
    options.interactive = 0;
    // With 8 cells, a fill of 0.25 gives two marks and six dashes.
    options.barWidth = 8;
    TerminalRenderer terminal(options);
    const auto lines = terminal.Layout(Renderer::Collect());
    // The label is shown with its button, and control bytes from content are blanked.
    EXPECT_EQ(lines, (std::vector<std::string>{"[##------]  25%", "Checking [2J version", "[1] Retry"}));
}

TEST_F(Renderers, TerminalRedrawsOnlyChangesAndClicksButtonsFromKeys) {
    // A pipe replaces the keyboard: keys[0] is read by the renderer, keys[1] is where the test
    // types.
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    TerminalRenderer::Options options;
    options.out = out;
    options.inputFd = keys[0];
    options.interactive = 0;
    Renderer::Install(std::make_shared<TerminalRenderer>(options));

    FrameLoop::Step(0.016f);
    // The position in the temporary file shows how much has been written, so an unchanged position
    // means that the frame wrote nothing.
    const long afterFirst = std::ftell(out);
    FrameLoop::Step(0.016f);  // nothing changed, nothing written, no input: no wait
    EXPECT_EQ(std::ftell(out), afterFirst);
    EXPECT_GT(afterFirst, 0);

    // The 'x' matches no button and must be skipped without swallowing the '1' after it, which
    // presses the first button.
    ASSERT_EQ(::write(keys[1], "x1", 2), 2);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(clicks, 1);
    ::close(keys[1]);
    FrameLoop::Step(0.016f);  // end of input is noticed, not waited on
    EXPECT_EQ(clicks, 1);

    tip->SetText("Downloading");
    FrameLoop::Step(0.016f);
    EXPECT_GT(std::ftell(out), afterFirst);

    // Install held the only reference to this renderer, so it is let go before the descriptor and
    // the file it uses are closed.
    Renderer::Install(nullptr);
    ::close(keys[0]);
    std::fclose(out);
}

TEST_F(Renderers, OnATerminalKeysArriveWithoutEnterAndTheModeIsRestored) {
    const Pty pty;
    ASSERT_GE(pty.terminal, 0);
    const int master = pty.master;
    const int terminal = pty.terminal;
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal, &before), 0);
    // The terminal must start in line mode, or the checks below would prove nothing about the
    // renderer.
    ASSERT_TRUE(before.c_lflag & ICANON);

    FILE* out = std::tmpfile();
    TerminalRenderer::Options options;
    options.out = out;
    options.inputFd = terminal;
    {
        // Construction alone switches the mode: it is read back before the renderer is installed
        // or any frame is stepped.
        auto renderer = std::make_shared<TerminalRenderer>(options);
        termios during{};
        ::tcgetattr(terminal, &during);
        EXPECT_FALSE(during.c_lflag & ICANON);
        EXPECT_FALSE(during.c_lflag & ECHO);
        Renderer::Install(renderer);
        FrameLoop::Step(0.016f);  // nothing typed: the frame does not wait
        ASSERT_EQ(::write(master, "1", 1), 1);
        // The key may take a moment to cross the pseudo-terminal, so up to 100 frames are allowed,
        // ending at the first click.
        for (int i = 0; i < 100 && clicks == 0; ++i)
            FrameLoop::Step(0.016f);
        EXPECT_EQ(clicks, 1);
        // Drops the installed reference, so that the end of this block destroys the renderer and
        // the mode can be compared afterwards.
        Renderer::Install(nullptr);
    }
    termios after{};
    ::tcgetattr(terminal, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    std::fclose(out);
}

TEST_F(Renderers, PressIgnoresKeysWithoutAClickableButton) {
    // The screen has one button, numbered 1, so '2' is out of range and 'a' is no number at all.
    const auto frame = Renderer::Collect();
    EXPECT_FALSE(TerminalRenderer::Press(frame, '2'));
    EXPECT_FALSE(TerminalRenderer::Press(frame, 'a'));
    button->SetInteractable(false);
    // The frame is collected again, so that it reflects the button that was just disabled.
    EXPECT_FALSE(TerminalRenderer::Press(Renderer::Collect(), '1'));
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST_F(Renderers, ATextUnderABarIsItsLabelInPlaceOfTheComputedPercentage) {
    // 24% differs from the 25% that the fill of 0.25 would give, so the expected line shows which
    // of the two was used.
    Child(bar->GetGameObject(), "Percent")->AddComponent<Text>()->SetText("24%");
    TerminalRenderer::Options options;
    options.inputFd = -2;
    options.interactive = 0;
    options.barWidth = 8;
    TerminalRenderer terminal(options);
    EXPECT_EQ(terminal.Layout(Renderer::Collect()),
              (std::vector<std::string>{"[##------]  24%", "Checking [2J version", "[1] Retry"}));
}

// Atomic because it is written inside a signal handler and read by the test.
std::atomic<int> g_handled{0};

// A signal taken while a renderer has the terminal in key mode restores the terminal and
// then reaches the handler that was there before (an application's tear-down).
TEST_F(Renderers, ASignalRestoresTheTerminalAndReachesTheEarlierHandler) {
    const Pty pty;
    ASSERT_GE(pty.terminal, 0);
    const int terminal = pty.terminal;
    struct sigaction mine {
    }, old{};
    mine.sa_handler = [](int signal) { g_handled = signal; };
    sigemptyset(&mine.sa_mask);
    // This handler has to be in place before the renderer is built, as it plays the part of the
    // earlier one. The handler it replaces is kept in old and put back at the end.
    ASSERT_EQ(::sigaction(SIGTERM, &mine, &old), 0);
    FILE* out = std::tmpfile();
    TerminalRenderer::Options options;
    options.out = out;
    options.inputFd = terminal;
    {
        // Built on the stack and not installed: the object alone must handle the signal, without a
        // frame being stepped.
        TerminalRenderer renderer(options);
        ::raise(SIGTERM);
        EXPECT_EQ(g_handled.load(), SIGTERM);  // still alive, and the application heard it
        termios now{};
        ::tcgetattr(terminal, &now);
        EXPECT_TRUE(now.c_lflag & ICANON);  // the terminal is back in line mode
    }
    ::sigaction(SIGTERM, &old, nullptr);
    std::fclose(out);
}

}  // namespace
}  // namespace engine
