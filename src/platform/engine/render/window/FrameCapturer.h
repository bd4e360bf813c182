// Reading drawn frames back: the next frame on request (tests compare its pixels) and a
// screenshot written as a PNG file once a time has passed (`SavePng`).
//
//   capturer.CaptureNextFrame();
//   ... draw ...
//   capturer.AfterDraw(renderer);   // before the frame is presented
//   capturer.Last().At(x, y);
//
// Thread affinity: main thread only (the SDL renderer's thread).
#pragma once

#include <SDL.h>

#include <chrono>
#include <filesystem>

#include "platform/engine/render/WindowRenderer.h"

namespace engine::window {

/// Writes the pixels of `frame` as a PNG file; false (logged) when it cannot (nothing
/// captured, the file cannot be written).
[[nodiscard]] bool SavePng(const FrameCapture& frame, const std::filesystem::path& file);

class FrameCapturer {
public:
    /// Screenshot times count from now.
    FrameCapturer();

    /// Reads back the next frame drawn: `Last` holds it after the next `AfterDraw`.
    void CaptureNextFrame() { _captureNext = true; }
    /// Writes a PNG of the first frame drawn once `seconds` (0 or more) have passed since
    /// this capturer was made; the result is logged (the file's path, or an error).
    void ScheduleScreenshot(std::filesystem::path file, double seconds);

    /// Runs once a frame is drawn and before it is presented: the capture asked for and
    /// the screenshot that is due.
    void AfterDraw(SDL_Renderer* renderer);

    /// The frame read back after `CaptureNextFrame`; empty before one was drawn, and when
    /// the read-back failed (logged).
    const FrameCapture& Last() const { return _capture; }

    /// What `renderer` drew so far; empty (logged) when it cannot be read back.
    static FrameCapture Read(SDL_Renderer* renderer);

private:
    bool _captureNext = false;
    FrameCapture _capture;
    std::filesystem::path _screenshotFile;
    double _screenshotAt = -1;
    std::chrono::steady_clock::time_point _created;
};

}  // namespace engine::window
