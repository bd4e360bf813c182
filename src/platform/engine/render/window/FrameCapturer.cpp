/*
 * Reads the renderer's output back into memory for a requested capture or a due screenshot.
 * Requests only leave a flag or a time behind; AfterDraw carries them out and has to run before
 * presenting, after which SDL no longer guarantees the drawn pixels. Both kinds of read end up in
 * the same _capture.
 */
#include "platform/engine/render/window/FrameCapturer.h"

#include <SDL_image.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/engine/app/Debug.h"
#include "platform/engine/render/window/SdlDraw.h"

namespace engine::window {

bool SavePng(const FrameCapture& frame, const std::filesystem::path& file) {
    if (frame.Empty()) {
        Debug::LogError("Screenshot: nothing was captured to write to " + file.string());
        return false;
    }
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(frame.rgba.data()),
                                                          frame.width, frame.height, 32, frame.width * 4,
                                                          SDL_PIXELFORMAT_RGBA32));
    if (!surface || IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        Debug::LogError("Screenshot: cannot write " + file.string() + ": " + SDL_GetError());
        return false;
    }
    return true;
}

FrameCapturer::FrameCapturer() : _created(std::chrono::steady_clock::now()) {}

void FrameCapturer::ScheduleScreenshot(std::filesystem::path file, double seconds) {
    _screenshotFile = std::move(file);
    // Kept at 0 or above, as a negative time means that no screenshot is scheduled.
    _screenshotAt = std::max(0.0, seconds);
}

FrameCapture FrameCapturer::Read(SDL_Renderer* renderer) {
    FrameCapture capture;
    int w = 0, h = 0;
    if (renderer != nullptr)
        SDL_GetRendererOutputSize(renderer, &w, &h);
    capture.width = w;
    capture.height = h;
    capture.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, capture.rgba.data(), w * 4) != 0) {
        Debug::LogError(std::string("WindowRenderer: cannot read the frame back: ") + SDL_GetError());
        // Drops the sized but unfilled buffer, so a failed read counts as Empty() and not as a
        // black frame.
        return {};
    }
    return capture;
}

void FrameCapturer::AfterDraw(SDL_Renderer* renderer) {
    if (_captureNext) {
        // Cleared before reading: one request makes one attempt, even when it fails.
        _captureNext = false;
        _capture = Read(renderer);
    }
    if (_screenshotAt < 0 ||
        std::chrono::duration<double>(std::chrono::steady_clock::now() - _created).count() < _screenshotAt)
        return;
    _capture = Read(renderer);
    if (SavePng(_capture, _screenshotFile))
        Debug::Log("Screenshot written to " + _screenshotFile.string());
    // Ends the schedule after one attempt, written or not; otherwise each later frame would save
    // again.
    _screenshotAt = -1;
}

}  // namespace engine::window
