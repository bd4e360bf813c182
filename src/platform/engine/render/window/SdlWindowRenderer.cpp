#include "platform/engine/render/window/SdlWindowRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/engine/app/Debug.h"
#include "platform/engine/app/Screen.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/render/window/FrameCapturer.h"
#include "platform/engine/render/window/ImagePainter.h"
#include "platform/engine/render/window/InputRouter.h"
#include "platform/engine/render/window/SdlDraw.h"
#include "platform/engine/render/window/TextPainter.h"
#include "platform/engine/ui/Button.h"

namespace engine::window {
namespace {

// A fatal error of the display connection: Xlib would end the process after its handler
// runs; this hook returns instead and the renderer stops drawing (Xlib ignores the calls
// made on a connection it has marked broken).
bool& DisplayLostFlag() {
    static bool lost = false;
    return lost;
}
void OnDisplayLost(Display*, void*) {
    DisplayLostFlag() = true;
}
// Every connection of the process (SDL's, the GL driver's) reports here first; it hooks
// the exit of the connection that broke, then Xlib goes on to that hook.
int OnIoError(Display* display) {
    DisplayLostFlag() = true;
    XSetIOErrorExitHandler(display, OnDisplayLost, nullptr);
    return 0;
}

// SDL and its libraries, started once per window renderer (each counts its users).
struct Libraries {
    bool video = false, ttf = false;
    ~Libraries() {
        if (ttf)
            TTF_Quit();
        if (video) {
            IMG_Quit();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
};

}  // namespace

// The window, its SDL renderer and the parts that draw, read input and read frames back.
struct SdlWindowRenderer::State {
    Options options;
    Libraries libraries;
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    int pump = 0;
    bool lost = false;
    FrameCapturer capturer;
    std::unique_ptr<ImagePainter> images;  // made with the SDL renderer
    std::unique_ptr<TextPainter> texts;    // made with the SDL renderer
    InputRouter input;

    ~State() {
        if (lost) {
            // Every SDL call that reaches a broken display connection ends the process in
            // Xlib, so the window, its renderer and its textures are left as they are.
            if (images)
                images->Abandon();
            if (texts)
                texts->Abandon();
            renderer = nullptr;
            sdlWindow = nullptr;
            libraries.video = false;
        }
        images.reset();
        texts.reset();
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (sdlWindow != nullptr)
            SDL_DestroyWindow(sdlWindow);
    }

    // A UI rectangle (origin bottom-left, y up) in window pixels (origin top-left, y down).
    static SDL_FRect ToWindow(const Rect& r) {
        return {r.x, Screen::Height() - (r.y + r.height), r.width, r.height};
    }

    void OutputSize(int& w, int& h) const {
        w = h = 0;
        if (renderer != nullptr)
            SDL_GetRendererOutputSize(renderer, &w, &h);
    }

    void SyncScreenSize() {
        int w = 0, h = 0;
        OutputSize(w, h);
        if (w > 0 && h > 0)
            Screen::SetSize(static_cast<float>(w), static_cast<float>(h));
    }

    // A button's looks over its own image and label: lighter when hovered, darker while
    // pressed, an outline with the keyboard focus, dimmed when it cannot be clicked.
    void DrawButtonLook(const DrawItem& item) {
        Button* button = item.button.Get();
        const SDL_FRect rect = ToWindow(item.rect);
        input.AddTarget(item, rect);
        if (button == nullptr || rect.w <= 0 || rect.h <= 0)
            return;
        if (!item.interactable) {
            FillRect(renderer, rect, {0.0f, 0.0f, 0.0f, 0.35f});
            return;
        }
        if (button == input.Pressed() && input.Pressed() == input.Hovered()) {
            FillRect(renderer, rect, {0.0f, 0.0f, 0.0f, 0.25f});
        } else if (button == input.Hovered()) {
            FillRect(renderer, rect, {1.0f, 1.0f, 1.0f, 0.15f});
        }
        if (button == input.Focused())
            OutlineRect(renderer, rect, {1.0f, 1.0f, 1.0f, 0.9f}, 2);
    }

    // Window coordinates of an event to drawable pixels (they differ on scaled displays).
    void ToPixels(int wx, int wy, float& x, float& y) const {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(sdlWindow, &ww, &wh);
        OutputSize(pw, ph);
        x = ww > 0 ? static_cast<float>(wx) * pw / ww : static_cast<float>(wx);
        y = wh > 0 ? static_cast<float>(wy) * ph / wh : static_cast<float>(wy);
    }

    void Handle(const SDL_Event& e) {
        const uint32_t id = SDL_GetWindowID(sdlWindow);
        float x = 0, y = 0;
        switch (e.type) {
            case SDL_QUIT:
                FrameLoop::Quit();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id)
                    break;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    FrameLoop::Quit();
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    SyncScreenSize();
                if (e.window.event == SDL_WINDOWEVENT_LEAVE)
                    input.PointerLeft();
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.windowID != id)
                    break;
                ToPixels(e.motion.x, e.motion.y, x, y);
                input.PointerMoved(x, y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT)
                    break;
                ToPixels(e.button.x, e.button.y, x, y);
                input.PointerButton(e.type == SDL_MOUSEBUTTONDOWN, x, y);
                break;
            case SDL_KEYDOWN:
                if (e.key.windowID == id)
                    input.KeyDown(e.key.keysym.sym, (e.key.keysym.mod & KMOD_SHIFT) != 0, e.key.repeat != 0);
                break;
            default:
                break;
        }
    }
};

// ---------------------------------------------------------------------------------------

std::shared_ptr<SdlWindowRenderer> SdlWindowRenderer::Open(Options options, std::string* error) {
    const auto fail = [&](std::string why) -> std::shared_ptr<SdlWindowRenderer> {
        Debug::LogWarning("WindowRenderer: no window: " + why);
        if (error != nullptr)
            *error = std::move(why);
        return nullptr;
    };
    if (options.width <= 0 || options.height <= 0) {
        Debug::LogError("WindowRenderer: a window of " + std::to_string(options.width) + " x " +
                        std::to_string(options.height) + " pixels cannot be shown; opening it at 1280 x 720");
        options.width = 1280;
        options.height = 720;
    }
    // SDL keeps the video device of a broken connection (closing it would end the
    // process), so no window can be opened after that.
    if (DisplayLostFlag())
        return fail("the display connection was lost earlier in this process");
    auto state = std::make_unique<State>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(SDL_GetError());
    state->libraries.video = true;
    // Without a display SDL falls back to drivers that show nothing ("offscreen", "dummy"):
    // a window nobody sees is no window, unless SDL_VIDEODRIVER asked for one of them.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr) {
        const std::string name = driver;
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if ((name == "offscreen" || name == "dummy") && (asked == nullptr || name != asked))
            return fail("no display (SDL offers only its \"" + name + "\" video driver)");
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (TTF_Init() != 0)
        return fail(TTF_GetError());
    state->libraries.ttf = true;

    // CPU drawing stays on the CPU: no GL driver behind the window's surface either.
    if (options.software)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_SHOWN | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    state->sdlWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height, flags);
    if (state->sdlWindow == nullptr)
        return fail(SDL_GetError());
    if (!options.software)
        state->renderer = SDL_CreateRenderer(state->sdlWindow, -1, SDL_RENDERER_ACCELERATED);
    if (state->renderer == nullptr)
        state->renderer = SDL_CreateRenderer(state->sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    if (state->renderer == nullptr)
        return fail(SDL_GetError());
    SDL_SetRenderDrawBlendMode(state->renderer, SDL_BLENDMODE_BLEND);
    state->images = std::make_unique<ImagePainter>(state->renderer);
    state->texts = std::make_unique<TextPainter>(state->renderer, options.font);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state->sdlWindow, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorExitHandler(info.info.x11.display, OnDisplayLost, nullptr);
    }
    XSetIOErrorHandler(OnIoError);

    state->options = std::move(options);
    state->SyncScreenSize();
    auto renderer = std::shared_ptr<SdlWindowRenderer>(new SdlWindowRenderer(std::move(state)));
    std::weak_ptr<SdlWindowRenderer> weak = renderer;
    renderer->_state->pump = FrameLoop::AddPump([weak] {
        if (auto r = weak.lock())
            r->PumpEvents();
    });
    return renderer;
}

SdlWindowRenderer::SdlWindowRenderer(std::unique_ptr<State> state) : _state(std::move(state)) {}

SdlWindowRenderer::~SdlWindowRenderer() {
    FrameLoop::RemovePump(_state->pump);
}

bool SdlWindowRenderer::DisplayLost() const {
    return _state->lost;
}

void SdlWindowRenderer::PumpEvents() {
    State& s = *_state;
    if (s.lost)
        return;
    SDL_Event event;
    while (!DisplayLostFlag() && SDL_PollEvent(&event) != 0)
        s.Handle(event);
    if (DisplayLostFlag() && !s.lost) {
        s.lost = true;
        Debug::LogError("WindowRenderer: the display connection was lost; the window is gone");
        if (s.options.fallback) {
            auto fallback = s.options.fallback();
            if (Installed().get() == this)
                Install(std::move(fallback));
        }
    }
}

void SdlWindowRenderer::Draw(const DrawList& frame) {
    State& s = *_state;
    if (s.lost || DisplayLostFlag()) {
        PumpEvents();  // notices the loss once and installs the fallback
        return;
    }
    s.texts->BeginFrame();
    int w = 0, h = 0;
    s.OutputSize(w, h);
    if (w <= 0 || h <= 0)
        return;  // minimised
    s.SyncScreenSize();

    // An opaque plain rectangle over the whole window first (a screen's backdrop) is the
    // clear colour: one pass over the pixels instead of two.
    Color bg = s.options.background;
    std::size_t first = 0;
    if (!frame.empty() &&
        ImagePainter::CoversAsClear(frame.front(), State::ToWindow(frame.front().rect), w, h, bg)) {
        first = 1;
    } else {
        bg = s.options.background;
    }
    SDL_SetRenderDrawColor(s.renderer, Channel(bg.r), Channel(bg.g), Channel(bg.b), 255);
    SDL_RenderClear(s.renderer);
    s.input.BeginFrame();
    for (std::size_t i = first; i < frame.size(); ++i) {
        const DrawItem& item = frame[i];
        switch (item.kind) {
            case DrawItem::Kind::Image:
                s.images->Draw(item, State::ToWindow(item.rect));
                break;
            case DrawItem::Kind::Text:
                s.texts->Draw(item, State::ToWindow(item.rect));
                break;
            case DrawItem::Kind::Button:
                s.DrawButtonLook(item);
                break;
        }
    }
    s.input.EndFrame();
    s.texts->EndFrame();
    s.capturer.AfterDraw(s.renderer);
    SDL_RenderPresent(s.renderer);
}

int SdlWindowRenderer::Width() const {
    int w = 0, h = 0;
    _state->OutputSize(w, h);
    return w;
}

int SdlWindowRenderer::Height() const {
    int w = 0, h = 0;
    _state->OutputSize(w, h);
    return h;
}

void SdlWindowRenderer::Resize(int width, int height) {
    if (_state->lost)
        return;
    if (width <= 0 || height <= 0) {
        Debug::LogError("WindowRenderer: cannot resize the window to " + std::to_string(width) + " x " +
                        std::to_string(height) + "; it keeps its size");
        return;
    }
    SDL_SetWindowSize(_state->sdlWindow, width, height);
    _state->SyncScreenSize();
}

std::string SdlWindowRenderer::Backend() const {
    SDL_RendererInfo info{};
    if (_state->renderer == nullptr || SDL_GetRendererInfo(_state->renderer, &info) != 0)
        return {};
    return info.name;
}

uint32_t SdlWindowRenderer::WindowId() const {
    return SDL_GetWindowID(_state->sdlWindow);
}

void SdlWindowRenderer::CaptureNextFrame() {
    _state->capturer.CaptureNextFrame();
}

const FrameCapture& SdlWindowRenderer::LastCapture() const {
    return _state->capturer.Last();
}

void SdlWindowRenderer::ScheduleScreenshot(std::filesystem::path file, double seconds) {
    _state->capturer.ScheduleScreenshot(std::move(file), seconds);
}

}  // namespace engine::window

// The module's entry points, found by name by the engine (WindowRenderer::Create).
extern "C" {
__attribute__((visibility("default"))) extern const int zelk_window_abi;
const int zelk_window_abi = engine::WindowRenderer::kModuleAbi;

__attribute__((visibility("default"))) void zelk_window_open(const engine::WindowRenderer::Options* options,
                                                             std::string* error,
                                                             std::shared_ptr<engine::WindowRenderer>* out) {
    *out = engine::window::SdlWindowRenderer::Open(*options, error);
}
}
