// The CPU dissolve of an image: pixels whose noise is below the dissolve amount go, those
// just above it take the edge colour (or the ramp's colour at that depth), the rest keep
// the image's pixel times the tint. Pure pixel work over RGBA buffers, no SDL state.
//
//   window::DissolvePixels(image, noise, {}, {0.4f, edge, tint}, width, height, out, width * 4);
//
// Thread affinity: none (no shared state).
#pragma once

#include <cstdint>

#include "platform/engine/math/Vector.h"

namespace engine::window {

/// The share of the dissolve range drawn in the edge colour.
inline constexpr float kDissolveEdge = 0.08f;

/// Read-only RGBA pixels (4 bytes a pixel, R first), rows from the top.
struct PixelView {
    const uint8_t* pixels = nullptr;  ///< Null: no image.
    int width = 0;                    ///< Pixels a row.
    int height = 0;                   ///< Rows.
    int pitch = 0;                    ///< Bytes from one row to the next.

    /// Whether there are no pixels.
    bool Empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

/// How far an image is dissolved and in which colours.
struct DissolveLook {
    float amount = 0;  ///< 0 (whole) to 1 (gone).
    Color edge;        ///< The colour of the band at the dissolve's edge (without a ramp).
    Color tint;        ///< Multiplied into the kept pixels, channels 0 to 1.
};

/// The noise at (`u`, `v`) (0 to 1 over the noise image): its red channel, 0 to 1; without
/// a noise image a fixed hash of the output pixel (`x`, `y`).
float DissolveNoiseAt(const PixelView& noise, float u, float v, int x, int y);

/// Writes the dissolved `width` x `height` image into `out` (RGBA, `pitch` bytes a row).
/// `image` is the source, of that size (empty: white); `noise` and `ramp` may be empty.
void DissolvePixels(const PixelView& image, const PixelView& noise, const PixelView& ramp,
                    const DissolveLook& look, int width, int height, uint8_t* out, int pitch);

}  // namespace engine::window
