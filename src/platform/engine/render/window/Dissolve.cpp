/*
 * Composes a dissolved copy of an image on the CPU, pixel by pixel. DissolvePixels writes the
 * tinted source pixel first, then compares its noise with the dissolve amount and clears the
 * alpha, paints the edge band over it or leaves it. Nothing is kept between calls, so equal inputs
 * give equal pixels.
 */
#include "platform/engine/render/window/Dissolve.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/engine/render/window/SdlDraw.h"

namespace engine::window {
namespace {

// The ramp's colour at `t` (0 to 1) along its middle row.
Color RampAt(const PixelView& ramp, float t) {
    // At t = 1 the product is one past the last column, hence the clamp: a ramp 256 wide gives 128
    // for 0.5 and 255 for 1.
    const int x = std::clamp(static_cast<int>(t * ramp.width), 0, ramp.width - 1);
    const uint8_t* p = ramp.pixels + static_cast<std::ptrdiff_t>(ramp.height / 2) * ramp.pitch +
                       static_cast<std::ptrdiff_t>(x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

}  // namespace

float DissolveNoiseAt(const PixelView& noise, float u, float v, int x, int y) {
    if (noise.Empty()) {
        // Depends on the pixel's position alone, so the pattern stays still from frame to frame;
        // unsigned overflow simply wraps.
        uint32_t hash = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
        return static_cast<float>((hash ^ (hash >> 15)) & 0xFFFF) / 65535.0f;
    }
    const int nx = std::clamp(static_cast<int>(u * noise.width), 0, noise.width - 1);
    const int ny = std::clamp(static_cast<int>(v * noise.height), 0, noise.height - 1);
    return noise.pixels[static_cast<std::ptrdiff_t>(ny) * noise.pitch + static_cast<std::ptrdiff_t>(nx) * 4] /
           255.0f;
}

void DissolvePixels(const PixelView& image, const PixelView& noise, const PixelView& ramp,
                    const DissolveLook& look, int width, int height, uint8_t* out, int pitch) {
    static constexpr std::array<uint8_t, 4> kWhite{255, 255, 255, 255};
    const Color& tint = look.tint;
    const bool hasImage = !image.Empty();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
        const uint8_t* in = hasImage ? image.pixels + static_cast<std::ptrdiff_t>(y) * image.pitch : nullptr;
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::ptrdiff_t>(x) * 4;
            uint8_t* px = row + at;
            const uint8_t* from = in != nullptr ? in + at : kWhite.data();
            // The casts drop the fraction (255 * 0.5 becomes 127) and need a tint within 0 to 1 to
            // fit a byte.
            px[0] = static_cast<uint8_t>(from[0] * tint.r);
            px[1] = static_cast<uint8_t>(from[1] * tint.g);
            px[2] = static_cast<uint8_t>(from[2] * tint.b);
            px[3] = static_cast<uint8_t>(from[3] * tint.a);
            const float n = DissolveNoiseAt(noise, (x + 0.5f) / width, (y + 0.5f) / height, x, y);
            // With an amount of 0.4, noise 0.39 vanishes, 0.44 lies halfway through the band (ramp
            // position 0.5) and 0.5 keeps the tinted pixel.
            if (n < look.amount) {
                px[3] = 0;
            } else if (n < look.amount + kDissolveEdge) {
                const Color e = ramp.Empty() ? look.edge : RampAt(ramp, (n - look.amount) / kDissolveEdge);
                px[0] = Channel(e.r);
                px[1] = Channel(e.g);
                px[2] = Channel(e.b);
                // Starts again from the source's alpha, as px[3] already includes the tint;
                // transparent parts of the image stay transparent in the band.
                px[3] = static_cast<uint8_t>(from[3] * std::clamp(e.a * tint.a, 0.0f, 1.0f));
            }
        }
    }
}

}  // namespace engine::window
