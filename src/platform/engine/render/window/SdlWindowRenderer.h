// The window module's renderer: `WindowRenderer` on SDL2. It owns the window, its SDL
// renderer and the display connection's loss handling, and draws each frame through its
// parts: `ImagePainter` (images and the dissolve), `TextPainter` (fonts and the text
// cache), `InputRouter` (pointer, keys and focus) and `FrameCapturer` (read-back and
// screenshots). Code outside the module reaches it through `WindowRenderer::Create`,
// which loads the module; code linked with the module may call `Open` directly.
//
// Thread affinity: main thread only. One window renderer at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/render/WindowRenderer.h"

namespace engine::window {

class SdlWindowRenderer final : public WindowRenderer {
public:
    /// Opens the window and registers its input pump with the frame loop; null (the reason
    /// in `error` when given, and logged as a warning) when it cannot.
    static std::shared_ptr<SdlWindowRenderer> Open(Options options, std::string* error = nullptr);

    ~SdlWindowRenderer() override;

    void Draw(const DrawList& frame) override;
    void PumpEvents() override;
    int Width() const override;
    int Height() const override;
    void Resize(int width, int height) override;
    uint32_t WindowId() const override;
    std::string Backend() const override;
    bool DisplayLost() const override;
    void CaptureNextFrame() override;
    const FrameCapture& LastCapture() const override;
    void ScheduleScreenshot(std::filesystem::path file, double seconds = 0) override;

private:
    struct State;
    explicit SdlWindowRenderer(std::unique_ptr<State> state);

    std::unique_ptr<State> _state;
};

}  // namespace engine::window
