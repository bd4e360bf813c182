// A renderer that draws the UI in a window on the desktop (SDL2, text through SDL2_ttf,
// images through SDL2_image): the screen a player sees. Each frame it draws the draw list
// in order into the window and presents it once, so frames appear at the frame loop's
// target rate. The window's pixel size is the screen size in UI units (`Screen`), so a
// resized window lays the UI out again by the rect transforms' anchors.
//
//   std::string why;
//   auto window = engine::WindowRenderer::Create({}, &why);
//   if (window) engine::Renderer::Install(window);
//   else engine::Renderer::Install(std::make_shared<engine::TerminalRenderer>());  // why says why
//
// Drawing: an image is its sprite (or a plain rectangle of its colour without one), tinted
// by its colour and alpha; a filled image shows the part of its fill amount from the left
// (horizontal) or the bottom (vertical). A material on an image tints it by "_MainColor",
// replaces the sprite's texture by "_MainTex", and dissolves it by "_Dissolve" (0 to 1)
// over the noise of "_NoiseTex" with an edge of "_EdgeColor" (or the "_RampTex" ramp).
// A text is drawn in the engine's font, aligned and wrapped in its rectangle. A button
// is drawn by its own image and label; the renderer adds its looks: lighter when hovered,
// darker while pressed, an outline when it has the keyboard focus.
//
// Input: a left click (press and release on the same button) clicks the topmost button
// under the pointer; Tab and Shift+Tab move the keyboard focus through the clickable
// buttons, Enter or Space clicks the focused one, Escape clicks the topmost shown cancel
// button (`Button::IsCancel`). Input is read once per frame, before components update
// (a frame loop pump), and hit-tested against what the previous frame showed. Closing
// the window asks the frame loop to quit (`FrameLoop::Quit`).
//
// Bad input never stops the frame: an image that cannot be read is drawn as a
// placeholder, a missing font falls back to a system font or to placeholder bars, each
// logged once to the engine's error log; a zero-size window (minimised) skips drawing;
// a display connection that goes away is logged and the `fallback` renderer, if given,
// is installed in this one's place.
//
// Loading: the drawing lives in the window module, a library of its own
// (libzelk_window.so) that `Create` loads the first time a window is asked for, so a
// process that never opens one (headless, the terminal screen) never maps SDL, the
// display's or the sound's libraries. The module is looked for beside the engine library,
// in the executable's folder and its ../lib, then in the installed prefix's library
// folder; without it `Create` returns null with a reason naming the places looked at.
//
// Thread affinity: main thread only. One window renderer at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/render/Renderer.h"

namespace engine {

/// Pixels read back from a drawn frame: rows from the top, 4 bytes (R, G, B, A) a pixel.
struct FrameCapture {
    int width = 0;              ///< Pixels a row; 0 when nothing was captured.
    int height = 0;             ///< Rows.
    std::vector<uint8_t> rgba;  ///< width * height * 4 bytes.

    /// True when nothing was captured.
    bool Empty() const { return width <= 0 || height <= 0; }
    /// The pixel at window column `x` and row `y` (from the top); black outside.
    Color At(int x, int y) const;
};

class WindowRenderer : public Renderer {
public:
    /// The version of this interface and `Options` that the window module was built
    /// against; a module of another version is refused.
    static constexpr int kModuleAbi = 1;

    /// How the window is opened and drawn.
    struct Options {
        std::string title = "zelk";  ///< The window's title, UTF-8.
        /// The window's size in pixels; a size of 0 or less is logged and replaced by the
        /// default.
        int width = 1280;
        int height = 720;       ///< See `width`.
        bool resizable = true;  ///< Whether the user may resize the window.
        /// Draw on the CPU (exact, reproducible pixels for tests); otherwise the GPU when
        /// there is one, the CPU when not.
        bool software = false;
        /// The font: a resource path (a TrueType or OpenType file among the built-in
        /// resources, loaded through `Resources`).
        std::string font = "Engine/Fonts/NotoSansSC-Subset";
        /// What shows where nothing is drawn.
        Color background{0.06f, 0.07f, 0.10f, 1.0f};
        /// Installed in this renderer's place when the display goes away (null: none; the
        /// window renderer then draws nothing).
        std::function<std::shared_ptr<Renderer>()> fallback;
    };

    /// Whether a desktop display is named in the environment (DISPLAY or WAYLAND_DISPLAY):
    /// the launcher's test for choosing the window by default.
    static bool DisplayAvailable();

    /// Loads the window module when it is not loaded yet, opens the window and registers
    /// its input pump with the frame loop. Null when no window can be opened (the module
    /// is missing or unusable, no display, SDL fails): the reason is written to `error`
    /// (when given) and logged as a warning, so the caller can choose another renderer.
    static std::shared_ptr<WindowRenderer> Create(const Options& options, std::string* error = nullptr);
    /// The same with the default options.
    static std::shared_ptr<WindowRenderer> Create() { return Create(Options{}); }

    ~WindowRenderer() override = default;
    WindowRenderer(const WindowRenderer&) = delete;
    WindowRenderer& operator=(const WindowRenderer&) = delete;

    /// Reads the window's input events and runs the clicks they make. The frame loop runs
    /// it every frame; call it yourself only when drawing without the frame loop.
    virtual void PumpEvents() = 0;

    /// The pixel size of what is drawn (the window's drawable area).
    virtual int Width() const = 0;
    /// See Width().
    virtual int Height() const = 0;
    /// Resizes the window (as the user would); the next frame lays out for the new size.
    virtual void Resize(int width, int height) = 0;
    /// The SDL window id (for events pushed by tests).
    virtual uint32_t WindowId() const = 0;
    /// The SDL drawing backend in use ("opengl", "software", ...).
    virtual std::string Backend() const = 0;
    /// Whether the display connection went away (nothing is drawn any more).
    virtual bool DisplayLost() const = 0;

    /// Reads back the next drawn frame: `LastCapture` holds it after that frame.
    virtual void CaptureNextFrame() = 0;
    /// The frame read back after CaptureNextFrame(); empty before one was drawn, and when the
    /// read-back failed (logged).
    virtual const FrameCapture& LastCapture() const = 0;
    /// Writes a PNG of the first frame drawn once `seconds` of real time have passed since
    /// this renderer was created (0: the next frame). The result is logged (the file's
    /// path, or an error).
    virtual void ScheduleScreenshot(std::filesystem::path file, double seconds = 0) = 0;

protected:
    /// For the window module's renderer.
    WindowRenderer() = default;
};

}  // namespace engine
