// What the window renderer's parts share: owning handles of SDL surfaces and textures,
// the colour conversion and the plain shapes drawn with the renderer's fill colour.
//
// Thread affinity: main thread only, like the SDL renderer they draw with.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/engine/math/Vector.h"

namespace engine::window {

/// Frees an SDL surface.
struct SurfaceDeleter {
    /// Frees `s` (null does nothing).
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
/// Destroys an SDL texture.
struct TextureDeleter {
    /// Destroys `t` (null does nothing).
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
/// An owned SDL surface.
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
/// An owned SDL texture.
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

/// A colour channel (0 to 1, clamped) as a byte.
inline uint8_t Channel(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

/// The channels of `a` times those of `b`.
inline Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

/// Fills `rect` with `color`, blended by its alpha.
void FillRect(SDL_Renderer* renderer, const SDL_FRect& rect, Color color);
/// Draws the edges of `rect`, `thickness` pixels wide (at most half its size), inside it.
void OutlineRect(SDL_Renderer* renderer, const SDL_FRect& rect, Color color, float thickness);

}  // namespace engine::window
