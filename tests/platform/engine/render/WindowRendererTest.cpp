// The window renderer under a private Xvfb display: the launch screen layout drawn and read
// back, input by mouse and keyboard, resizing, materials, and bad input. Skipped with a
// message where Xvfb cannot start.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effects/Custom_Particle_LutDissolve02Control.h"
#include "platform/engine/AppFixture.h"
#include "platform/engine/app/Screen.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/WindowRenderer.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/TextAsset.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "support/XvfbDisplay.h"

namespace engine {
namespace {

using zelk::test::XvfbDisplay;

// Channels are bytes scaled to 0..1, so 0x10 is 16 / 255, about 0.063.
constexpr Color kLaunchBackground{0x10 / 255.0f, 0x13 / 255.0f, 0x1c / 255.0f, 1};
// Red is 35 here against 16 in the background, well over the three steps that Near forgives, so
// the two colours cannot be confused.
constexpr Color kTrack{0x23 / 255.0f, 0x2a / 255.0f, 0x3a / 255.0f, 1};

// Compares each channel on its own and ignores alpha. The default tolerance is three steps of an
// 8-bit channel, which absorbs rounding in blending and readback.
bool Near(Color a, Color b, float tolerance = 3 / 255.0f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}

// A rectangle with its origin at the top left. The right and bottom edges, x + w and y + h, lie
// just outside it.
struct PixelRect {
    int x, y, w, h;
    int CenterX() const { return x + w / 2; }
    int CenterY() const { return y + h / 2; }
};

class WindowRendererTest : public testing::AppTest {
protected:
    // Starting a display is shared by the whole suite rather than repeated for each test.
    // PanelTest inherits both functions, so its suite starts and ends a display of its own.
    static void SetUpTestSuite() { display = new XvfbDisplay("1600x1000x24"); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        AppTest::SetUp();
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so it has to
        // work with no window open.
        if (!display->Ok())
            GTEST_SKIP() << display->Error();
    }
    void TearDown() override {
        // The renderer is uninstalled first and then released here, so the window is gone before
        // the base fixture takes the engine down.
        Renderer::Install(nullptr);
        window.reset();
        AppTest::TearDown();
    }

    void Open(int width = 800, int height = 600, std::string font = {}) {
        WindowRenderer::Options options;
        options.software = true;
        options.width = width;
        options.height = height;
        // An empty name leaves the font that Options starts with.
        if (!font.empty())
            options.font = std::move(font);
        std::string why;
        window = WindowRenderer::Create(std::move(options), &why);
        // A failed assertion leaves only this helper, not the test that called it; the reason from
        // Create is printed with it.
        ASSERT_NE(window, nullptr) << why;
        Renderer::Install(window);
    }

    // Draws one frame and returns its pixels. The capture has to be requested before the step,
    // because the drawing happens inside it. Tests that compare several frames take their colours
    // or measurements from one before asking for the next.
    const FrameCapture& Frame() {
        window->CaptureNextFrame();
        FrameLoop::Step(0.016f);
        return window->LastCapture();
    }

    GameObject* LaunchScreen() {
        auto layout = Resources::Load<ObjectTemplate>("Engine/Launch/LaunchScreen");
        // ASSERT cannot be used in a function that returns a value, so a missing layout is
        // recorded here and null is returned; callers assert on the result.
        EXPECT_NE(layout, nullptr);
        return layout ? layout->Instantiate() : nullptr;
    }

    // Walks a path one name at a time: "Panel/Window/Confirm" looks up Panel, then Window below
    // it, then Confirm. An empty path gives the root itself, and a null child ends the walk and is
    // returned.
    static GameObject* At(GameObject* root, std::string_view path) {
        GameObject* at = root;
        while (at != nullptr && !path.empty()) {
            const auto slash = path.find('/');
            at = at->FindChild(path.substr(0, slash));
            // Without another slash the path becomes empty, which ends the loop after this last
            // name.
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        }
        return at;
    }

    // An element's rectangle in window pixels (rows from the top).
    static PixelRect PixelsOf(GameObject* object) {
        // WorldRect counts y upwards from the bottom, captures count rows downwards. In a window
        // 600 high, a rectangle at y 100 with height 200 has its top row at 600 - 100 - 200 = 300.
        const Rect r = object->GetComponent<RectTransform>()->WorldRect();
        return {static_cast<int>(std::lround(r.x)),
                static_cast<int>(std::lround(Screen::Height() - r.y - r.height)),
                static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
    }

    // Counts the pixels in the rectangle that differ from the background, as a measure of how much
    // was drawn there.
    static int CountNot(const FrameCapture& frame, const PixelRect& r, Color background) {
        int count = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                count += Near(frame.At(x, y), background) ? 0 : 1;
        return count;
    }

    // SDL returns 1 only when the event was queued; 0 means that a filter dropped it. Queued
    // events take effect in the next frame step, so tests step after pushing.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Queues a press and a release at the same point, in window pixels from the top left. Nothing
    // is clicked until a frame is stepped.
    void ClickAt(int x, int y) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = window->WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            Push(e);
        }
    }
    // Queues the key press alone; no release follows, so the tests expect buttons to answer to the
    // press.
    void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window->WindowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        Push(e);
    }

    static XvfbDisplay* display;
    std::shared_ptr<WindowRenderer> window;
};

XvfbDisplay* WindowRendererTest::display = nullptr;

TEST_F(WindowRendererTest, ProgressBarFillsItsFractionOfTheRect) {
    Open();
    GameObject* screen = LaunchScreen();
    ASSERT_NE(screen, nullptr);
    GameObject* bar = At(screen, "Progress/Bar");
    ASSERT_NE(bar, nullptr);
    for (float progress : {0.35f, 0.80f}) {
        SCOPED_TRACE(progress);
        bar->GetComponent<Image>()->SetFillAmount(progress);
        const FrameCapture& frame = Frame();
        ASSERT_EQ(frame.width, 800);
        const PixelRect r = PixelsOf(bar);
        int filled = 0;
        // Walks right from the bar's left edge along its middle row until the track colour
        // appears. The bound r.w ends the walk on a bar with no track left.
        while (filled < r.w && !Near(frame.At(r.x + filled, r.CenterY()), kTrack))
            ++filled;
        // One pixel of slack covers rounding at the edge: a bar 560 wide at 0.35 should be filled
        // for 196 pixels.
        EXPECT_NEAR(filled, progress * r.w, 1.0);
        // The rest of the bar's row is the track.
        EXPECT_TRUE(Near(frame.At(r.x + r.w - 3, r.CenterY()), kTrack));
    }
}

TEST_F(WindowRendererTest, ChineseTipTextIsDrawnInItsRect) {
    Open();
    GameObject* screen = LaunchScreen();
    ASSERT_NE(screen, nullptr);
    GameObject* tip = At(screen, "Tip");
    const std::string text = "开始检查热更新。。。";
    tip->GetComponent<Text>()->SetText(text);
    const FrameCapture& frame = Frame();
    const PixelRect r = PixelsOf(tip);
    // This shows only that something was drawn. Boxes for missing glyphs would pass as well, so
    // the font itself is examined next.
    EXPECT_GT(CountNot(frame, r, kLaunchBackground), 100);

    // The shipped font has real glyphs for the launch texts, not boxes for missing ones.
    auto font = Resources::Load<TextAsset>("Engine/Fonts/NotoSansSC-Subset");
    ASSERT_NE(font, nullptr);
    // SDL_ttf counts its initialisations, so the TTF_Quit at the end undoes only this one and
    // leaves the renderer's own use of the library alone.
    ASSERT_EQ(TTF_Init(), 0);
    // SDL reads the bytes in place without copying them, so font must stay alive until the font is
    // closed. The 1 hands the stream to SDL_ttf, which frees it in TTF_CloseFont.
    TTF_Font* ttf = TTF_OpenFontRW(
        SDL_RWFromConstMem(font->Bytes().data(), static_cast<int>(font->Bytes().size())), 1, 16);
    ASSERT_NE(ttf, nullptr) << TTF_GetError();
    for (const char* sample : {"开始检查热更新。。。", "下载热更新", "需要热更... 大小", "网络错误 %"}) {
        SCOPED_TRACE(sample);
        std::u32string codepoints;
        for (const char* p = sample; *p != '\0';) {
            const auto c = static_cast<unsigned char>(*p);
            // The lead byte of a UTF-8 sequence tells its length: below 0x80 one byte, below 0xE0
            // two, below 0xF0 three, otherwise four. The samples are well-formed literals, so
            // continuation bytes are not checked.
            const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // The mask keeps the payload bits of the lead byte, and each further byte adds six. 开
            // is E5 BC 80: 0xE5 & 0x0F is 5, then 0x17C, then 0x5F00.
            char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
            for (int i = 1; i < n; ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
            codepoints.push_back(cp);
            p += n;
        }
        for (char32_t cp : codepoints)
            EXPECT_NE(TTF_GlyphIsProvided32(ttf, cp), 0) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
    TTF_CloseFont(ttf);
    TTF_Quit();
}

// The box of the pixels that are not the background, in window pixels.
PixelRect InkBox(const FrameCapture& frame, Color background) {
    // The limits start inside out, so any drawn pixel replaces them. A frame without ink gives a
    // negative width, -600 for a window 600 wide, which callers can tell from a real box.
    int minX = frame.width, minY = frame.height, maxX = -1, maxY = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // The wider tolerance leaves out the faintest edge pixels of smoothed glyphs.
            if (Near(frame.At(x, y), background, 0.1f))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

TEST_F(WindowRendererTest, TextsAreAlignedAndWrappedInTheirRect) {
    Open(600, 400);
    auto* object = GameObject::Create("Label");
    auto* rect = object->AddComponent<RectTransform>();
    rect->SetSizeDelta({400, 200});  // centred: x 100..500, y 100..300 from the top
    auto* text = object->AddComponent<Text>();
    text->SetColor({1, 1, 1, 1});
    text->SetFontSize(20);
    text->SetText("Checking 版本");
    const Color background{0.06f, 0.07f, 0.10f, 1};
    struct Row {
        Text::Alignment alignment;
        int horizontal, vertical;  // 0 start, 1 centre, 2 end
    };
    // These four cases cover start, centre and end on both axes. UpperRight differs on the two
    // axes, so swapping them would be noticed.
    for (Row row : {Row{Text::Alignment::UpperLeft, 0, 0}, Row{Text::Alignment::MiddleCenter, 1, 1},
                    Row{Text::Alignment::LowerRight, 2, 2}, Row{Text::Alignment::UpperRight, 2, 0}}) {
        SCOPED_TRACE(static_cast<int>(row.alignment));
        text->SetAlignment(row.alignment);
        const PixelRect ink = InkBox(Frame(), background);
        ASSERT_GT(ink.w, 0);
        // The distance of the ink from where the alignment should put it, measured at the matching
        // edge or centre: 100, 300 or 500 across, and 100, 200 or 300 down.
        const int x = row.horizontal == 0   ? ink.x - 100
                      : row.horizontal == 1 ? ink.CenterX() - 300
                                            : 500 - (ink.x + ink.w);
        const int y = row.vertical == 0   ? ink.y - 100
                      : row.vertical == 1 ? ink.CenterY() - 200
                                          : 300 - (ink.y + ink.h);
        // Ink is smaller than the line box that is aligned, because glyphs have side bearings and
        // space above and below. Hence some pixels of slack, and more vertically.
        EXPECT_LE(std::abs(x), 8) << "ink from x " << ink.x << " width " << ink.w;
        EXPECT_LE(std::abs(y), 10) << "ink from y " << ink.y << " height " << ink.h;
    }

    // A long line breaks at the rectangle's width; without wrapping it runs past it.
    text->SetAlignment(Text::Alignment::UpperLeft);
    text->SetText("开始检查热更新 downloading the hot update content of the game");
    const PixelRect wrapped = InkBox(Frame(), background);
    EXPECT_LE(wrapped.x + wrapped.w, 500);
    // At font size 20, ink taller than 40 pixels needs at least two lines; the unwrapped text must
    // stay below that same limit.
    EXPECT_GT(wrapped.h, 2 * 20);
    text->SetWrap(false);
    const PixelRect oneLine = InkBox(Frame(), background);
    // The window is 100 pixels wider than the rectangle's right edge, which leaves room to see the
    // text run past it.
    EXPECT_GT(oneLine.x + oneLine.w, 500);
    EXPECT_LT(oneLine.h, 2 * 20);
}

// The launch screen with its panel shown and a count of clicks per button.
class PanelTest : public WindowRendererTest {
protected:
    void SetUp() override {
        WindowRendererTest::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check a window
        // would be opened although no display is there.
        if (IsSkipped())
            return;
        Open();
        screen = LaunchScreen();
        ASSERT_NE(screen, nullptr);
        // The panel is switched on before the first frame, so its buttons are part of what that
        // frame shows.
        At(screen, "Panel")->SetActive(true);
        for (const char* name : {"Confirm", "Cancel", "Close"}) {
            GameObject* object = At(screen, std::string("Panel/Window/") + name);
            ASSERT_NE(object, nullptr) << name;
            // The name is captured as a pointer, which stays valid because it points to a string
            // literal. Clicks are recorded in order, so tests can check the sequence as well as
            // the number.
            object->GetComponent<Button>()->AddClickListener([this, name] { clicks.push_back(name); });
        }
        FrameLoop::Step(0.016f);  // drawn once: input reaches what was shown
    }
    PixelRect ButtonRect(const char* name) {
        return PixelsOf(At(screen, std::string("Panel/Window/") + name));
    }

    GameObject* screen = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(PanelTest, ClickAtAButtonsCentreIsOneClickAndOutsideNone) {
    const PixelRect confirm = ButtonRect("Confirm");
    ClickAt(confirm.CenterX(), confirm.CenterY());
    FrameLoop::Step(0.016f);
    // The second frame has no new input and shows that one click is not delivered again.
    FrameLoop::Step(0.016f);
    EXPECT_EQ(clicks, std::vector<std::string>{"Confirm"});

    // Twenty pixels up and left of the button's corner is outside its rectangle.
    ClickAt(confirm.x - 20, confirm.y - 20);  // on the panel's window, not a button
    ClickAt(3, 3);                            // on the dimmed backdrop
    FrameLoop::Step(0.016f);
    EXPECT_EQ(clicks.size(), 1u);

    // Once the panel is hidden its buttons are not there to click.
    At(screen, "Panel")->SetActive(false);
    FrameLoop::Step(0.016f);
    ClickAt(confirm.CenterX(), confirm.CenterY());
    FrameLoop::Step(0.016f);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(PanelTest, KeyboardAnswersThePanel) {
    Key(SDLK_ESCAPE);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(clicks, std::vector<std::string>{"Cancel"});

    clicks.clear();
    Key(SDLK_TAB);  // the first button in drawing order
    // Both keys wait in the queue and are handled in order within one frame: Tab selects Confirm
    // and Return presses it.
    Key(SDLK_RETURN);
    FrameLoop::Step(0.016f);
    Key(SDLK_TAB);
    Key(SDLK_TAB);
    // From Confirm, two Tabs move on to the second and third buttons, and Shift+Tab steps back to
    // the second, Cancel, which Space then presses.
    Key(SDLK_TAB, KMOD_LSHIFT);  // back to the second
    Key(SDLK_SPACE);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Confirm", "Cancel"}));

    // Without a shown cancel button Escape presses nothing.
    clicks.clear();
    At(screen, "Panel/Window/Cancel")->SetActive(false);
    // Input is matched against what was last shown, so a frame without the button has to be drawn
    // before Escape is sent.
    FrameLoop::Step(0.016f);
    Key(SDLK_ESCAPE);
    FrameLoop::Step(0.016f);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(PanelTest, HoveredAndPressedButtonsLookDifferent) {
    const PixelRect confirm = ButtonRect("Confirm");
    // Samples the button six pixels in from its top left corner, well away from the middle where a
    // caption would sit. The colour is returned by value and so survives the next capture.
    const auto corner = [&](const FrameCapture& f) { return f.At(confirm.x + 6, confirm.y + 6); };
    const Color plain = corner(Frame());
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = window->WindowId();
    move.motion.x = confirm.CenterX();
    move.motion.y = confirm.CenterY();
    Push(move);
    // The queued motion is handled before the same frame is drawn, so one step is enough to see
    // its effect.
    const Color hovered = corner(Frame());
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = window->WindowId();
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = confirm.CenterX();
    down.button.y = confirm.CenterY();
    // The button is not released, so the frame shows the held state and no click may have been
    // counted at the end.
    Push(down);
    const Color pressed = corner(Frame());
    // The sum of the channels serves as brightness: hovering must lighten the button, and pressing
    // must make it darker than its resting state.
    EXPECT_GT(hovered.r + hovered.g + hovered.b, plain.r + plain.g + plain.b);
    EXPECT_LT(pressed.r + pressed.g + pressed.b, plain.r + plain.g + plain.b);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(PanelTest, ClosingTheWindowQuitsTheFrameLoop) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = window->WindowId();
    // Only the window's close event is sent, not SDL_QUIT, so the renderer itself has to turn it
    // into a request to quit.
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    Push(close);
    FrameLoop::Step(0.016f);
    EXPECT_TRUE(FrameLoop::QuitRequested());
}

TEST_F(WindowRendererTest, ResizeKeepsElementsWhereTheirAnchorsSay) {
    Open(800, 600);
    GameObject* screen = LaunchScreen();
    ASSERT_NE(screen, nullptr);
    At(screen, "Progress/Bar")->GetComponent<Image>()->SetFillAmount(1);
    const Color white{1, 1, 1, 1};
    struct Size {
        int w, h;
    };
    // The sizes change the proportions too, to a wide and to a tall window, so an element that
    // kept its pixel position or merely scaled along one axis would miss its place.
    for (Size size : {Size{800, 600}, Size{1200, 500}, Size{640, 900}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        window->Resize(size.w, size.h);
        const FrameCapture& frame = Frame();
        ASSERT_EQ(frame.width, size.w);
        ASSERT_EQ(frame.height, size.h);
        // The logo's centre (the middle of its white stroke) sits at its anchor (0.5, 0.62).
        const int logoX = size.w / 2, logoY = static_cast<int>(std::lround(size.h * (1 - 0.62)));
        // Anchors count from the bottom, rows from the top: at 800x600 the logo's centre is at x
        // 400 and row 600 * 0.38 = 228.
        EXPECT_TRUE(Near(frame.At(logoX, logoY), white, 0.1f));
        // The bar spans 15% to 85% of the width at 26% of the height.
        const int barY = static_cast<int>(std::lround(size.h * (1 - 0.26)));
        // Each end is probed just inside and just outside. At 800 wide the bar runs from 120 to
        // 680, so 122 and 678 must be drawn while 117 and 683 show the background.
        EXPECT_FALSE(Near(frame.At(static_cast<int>(size.w * 0.15) + 2, barY), kLaunchBackground));
        EXPECT_FALSE(Near(frame.At(static_cast<int>(size.w * 0.85) - 2, barY), kLaunchBackground));
        EXPECT_TRUE(Near(frame.At(static_cast<int>(size.w * 0.15) - 3, barY), kLaunchBackground));
        EXPECT_TRUE(Near(frame.At(static_cast<int>(size.w * 0.85) + 3, barY), kLaunchBackground));
    }
}

TEST_F(WindowRendererTest, DissolveControlDrivesTheImagesMaterial) {
    Open(400, 300);
    auto* object = GameObject::Create("Fx");
    auto* rect = object->AddComponent<RectTransform>();
    // Anchors at opposite corners with no size of its own stretch the image over the whole window,
    // so the fractions below can be taken over all pixels.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetSizeDelta({0, 0});
    auto* image = object->AddComponent<Image>();
    auto material = std::make_shared<Material>("Dissolve");
    // The image and the control share this one material: the control writes the dissolve values
    // into it and the image is drawn with them.
    image->SetMaterial(material);
    auto* control = object->AddComponent<Custom_Particle_LutDissolve02Control>();
    control->targetMaterial = material;
    control->MainColor = {1, 0, 0, 1};
    control->EdgeColor = {0, 1, 0, 1};
    control->NoiseTex = Resources::Load<Texture>("Engine/Launch/DissolveNoise");
    ASSERT_NE(control->NoiseTex, nullptr);

    const PixelRect all{0, 0, 400, 300};
    const Color background{0.06f, 0.07f, 0.10f, 1};
    struct Row {
        float dissolve;
        double goneMin, goneMax;
    };
    // The ends are exact: nothing gone at 0, everything gone at 1. How much is gone half-way
    // depends on the noise texture, so only a wide range is required.
    for (Row row : {Row{0, 0, 0}, Row{0.5f, 0.15, 0.85}, Row{1, 1, 1}}) {
        SCOPED_TRACE(row.dissolve);
        control->Dissolve = row.dissolve;
        const FrameCapture& frame = Frame();  // the control writes the material in its update
        // The share of the 400 * 300 = 120000 pixels that show the background again; the 1e-9
        // below allows for rounding in this division.
        const double gone = 1.0 - CountNot(frame, all, background) / double(all.w * all.h);
        EXPECT_GE(gone, row.goneMin - 1e-9);
        EXPECT_LE(gone, row.goneMax + 1e-9);
    }
    // Half-way, the kept part is tinted by the main colour and edged by the edge colour.
    control->Dissolve = 0.5f;
    // The loop left the image fully dissolved, so a new frame is needed at the half-way value.
    const FrameCapture& frame = Frame();
    int red = 0, green = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            red += Near(frame.At(x, y), {1, 0, 0, 1}) ? 1 : 0;
            green += Near(frame.At(x, y), {0, 1, 0, 1}) ? 1 : 0;
        }
    // The edge is a thin band beside the kept area, so far fewer green pixels than red ones are
    // asked for.
    EXPECT_GT(red, 1000);
    EXPECT_GT(green, 100);
}

TEST_F(WindowRendererTest, ImagesFromFilesAndBytesAndPlaceholdersForBadOnes) {
    Open(400, 200);
    std::ifstream logoFile(EngineResources() / "Engine" / "Launch" / "Logo.png", std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<uint8_t> logoBytes((std::istreambuf_iterator<char>(logoFile)),
                                   std::istreambuf_iterator<char>());
    std::vector<uint8_t> corrupt(logoBytes.begin(), logoBytes.begin() + 40);  // a valid header, then nothing
    // The filler makes the data long enough to look like a file, while what follows the header is
    // not image data.
    corrupt.resize(400, 0x5A);

    struct Row {
        const char* name;
        std::shared_ptr<Texture> texture;
        bool placeholder;
    };
    // Good and bad images each come once from a file and once from memory, so both ways of loading
    // are checked for both outcomes.
    const std::vector<Row> rows{
        {"file", Resources::Load<Texture>("Engine/Launch/Logo"), false},
        {"bytes", Texture::FromBytes("LogoBytes", logoBytes), false},
        {"missing file", std::make_shared<Texture>("Gone", root / "no-such.png", 64, 64), true},
        {"corrupt bytes", Texture::FromBytes("Corrupt", corrupt), true},
    };
    const Color magenta{1, 0, 1, 1};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_NE(rows[i].texture, nullptr) << rows[i].name;
        auto* object = GameObject::Create(rows[i].name);
        auto* rect = object->AddComponent<RectTransform>();
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0, 0});
        // Images 80 wide are placed every 96 pixels, at x 10, 106, 202 and 298, so they do not
        // touch and the last ends at 378 of 400.
        rect->SetAnchoredPosition({10.0f + 96.0f * i, 50});
        rect->SetSizeDelta({80, 80});
        object->AddComponent<Image>()->SetSprite(Sprite::OfTexture(rows[i].texture));
    }
    const FrameCapture& frame = Frame();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        // The anchored y of 50 counts from the bottom, so the top row of the images is 200 - 50 -
        // 80 = 70.
        const int x = 10 + 96 * static_cast<int>(i), y = 200 - 50 - 80;
        // The placeholder's frame is magenta; the logo's centre is its white stroke.
        EXPECT_EQ(Near(frame.At(x, y + 40), magenta), rows[i].placeholder);
        if (!rows[i].placeholder) {
            EXPECT_TRUE(Near(frame.At(x + 40, y + 40), {1, 1, 1, 1}, 0.1f));
        }
    }
    EXPECT_TRUE(Logged(LogType::Error, "cannot read image \"Gone\""));
    EXPECT_TRUE(Logged(LogType::Error, "cannot read image \"Corrupt\""));
    // Each bad image is reported once, not every frame.
    FrameLoop::Step(0.016f);
    // One error for each of the two bad images, still two after a second frame has drawn them
    // again.
    EXPECT_EQ(LogsOfType(LogType::Error).size(), 2u);
}

TEST_F(WindowRendererTest, MissingFontFallsBackAndZeroSizeOpensAtTheDefault) {
    // Two bad settings at once: neither the size nor the font may keep the window from opening.
    Open(0, 0, "Engine/Fonts/NoSuchFont");
    EXPECT_TRUE(Logged(LogType::Error, "a window of 0 x 0 pixels cannot be shown"));
    EXPECT_EQ(window->Width(), 1280);
    EXPECT_EQ(window->Height(), 720);

    auto* object = GameObject::Create("Label");
    auto* rect = object->AddComponent<RectTransform>();
    rect->SetSizeDelta({400, 60});
    auto* text = object->AddComponent<Text>();
    text->SetText("Loading 加载");
    text->SetColor({1, 1, 1, 1});
    text->SetFontSize(24);
    const FrameCapture& frame = Frame();
    // The font error is looked for only after a frame with text has been drawn, and the text must
    // still appear, in some other font.
    EXPECT_TRUE(Logged(LogType::Error, "cannot read the font \"Engine/Fonts/NoSuchFont\""));
    EXPECT_GT(CountNot(frame, PixelsOf(object), {0.06f, 0.07f, 0.10f, 1}), 50);

    window->Resize(0, 100);  // refused, logged
    EXPECT_TRUE(Logged(LogType::Error, "cannot resize the window to 0 x 100"));
    // A refused resize leaves the old size in force, even though the height of 100 would have been
    // acceptable by itself.
    EXPECT_EQ(window->Width(), 1280);
}

TEST_F(WindowRendererTest, ScreenshotWritesThePngOfTheFrame) {
    Open(320, 240);
    GameObject* screen = LaunchScreen();
    ASSERT_NE(screen, nullptr);
    const auto file = root / "shot.png";
    // Scheduled before the frame is stepped, because the file has to exist right after that one
    // step.
    window->ScheduleScreenshot(file, 0);
    const FrameCapture& frame = Frame();
    ASSERT_TRUE(std::filesystem::exists(file));
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // The loaded surface can have any pixel layout. RGBA32 fixes the byte order as red, green,
    // blue, alpha on every platform, so the bytes can be indexed directly.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 320);
    EXPECT_EQ(rgba->h, 240);
    // Row 120 and column 160 are the middle of 320x240. Rows are reached through pitch, since a
    // row may be padded beyond its 4 bytes per pixel.
    const auto* p = static_cast<const uint8_t*>(rgba->pixels) + 120 * rgba->pitch + 160 * 4;
    const Color center = frame.At(160, 120);
    EXPECT_TRUE(Near({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1}, center));
    SDL_FreeSurface(rgba);
}

}  // namespace
}  // namespace engine
