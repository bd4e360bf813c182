// Pixels read back from a window's drawn frame, and writing them as a PNG file.
//
//   const FrameCapture& frame = window->LastCapture();
//   Color c = frame.At(10, 20);
//
// Thread affinity: none of its own (a plain value); `SavePng` logs to the engine's log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/engine/Vector.h"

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
    /// Writes the pixels as a PNG file; false (logged) when it cannot.
    [[nodiscard]] bool SavePng(const std::filesystem::path& file) const;
};

}  // namespace engine
