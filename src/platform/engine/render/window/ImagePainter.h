// Draws the image items of a frame: each texture decoded once into an SDL texture (kept
// while its asset lives), an unreadable one logged once and drawn as a placeholder, the
// material's tint, main texture and dissolve applied, fills cut from the left or bottom.
// Dissolved copies are kept by material and recomposed only when what they show changes.
//
//   window::ImagePainter images(renderer);
//   images.Draw(item, rectInWindowPixels);
//
// Thread affinity: main thread only (the SDL renderer's thread).
#pragma once

#include <SDL.h>

#include <memory>
#include <unordered_map>

#include "platform/engine/render/Renderer.h"
#include "platform/engine/render/window/SdlDraw.h"

namespace engine {
class Material;
class Texture;
}  // namespace engine

namespace engine::window {

class ImagePainter {
public:
    /// Draws with `renderer`, which must outlive this painter.
    explicit ImagePainter(SDL_Renderer* renderer);
    ~ImagePainter();
    ImagePainter(const ImagePainter&) = delete;
    ImagePainter& operator=(const ImagePainter&) = delete;

    /// Draws an image item into `dest` (window pixels, y down); nothing when `dest` is empty,
    /// fully dissolved or transparent.
    void Draw(const DrawItem& item, SDL_FRect dest);

    /// Whether `item` is an opaque, untextured, unfilled, undissolved rectangle covering
    /// the whole `w` x `h` output when drawn at `dest`; `color` is then its colour, tint
    /// included (the frame can clear to it instead of drawing it).
    static bool CoversAsClear(const DrawItem& item, const SDL_FRect& dest, int w, int h, Color& color);

    /// The decoded pixels of `texture` (RGBA), decoding it on first need; null when it
    /// cannot be read.
    SDL_Surface* PixelsOf(const std::shared_ptr<const Texture>& texture);

    /// The material's dissolve of `source` (null: a white `rect`-sized image): a texture
    /// to draw untinted, the tint baked into the kept pixels. Null when it cannot be made.
    SDL_Texture* Dissolved(const Material& material, const std::shared_ptr<const Texture>& source,
                           const SDL_FRect& rect, float amount, Color tint);

    /// How many textures are held decoded.
    std::size_t CachedImages() const { return _images.size(); }

    /// Lets go of every SDL texture without destroying it: after the display connection
    /// broke, any call reaching it would end the process.
    void Abandon();

private:
    struct Picture {
        std::weak_ptr<const Texture> owner;  // tells a texture from a new one at a reused address
        TexturePtr texture;
        SurfacePtr pixels;  // decoded on first need (dissolve)
        int width = 0, height = 0;
        bool failed = false;
    };
    struct DissolvedCopy {
        const Texture* source = nullptr;
        const Texture* noise = nullptr;
        float amount = -1;
        Color edge, tint;
        int width = 0, height = 0;
        TexturePtr texture;
    };

    Picture* ImageOf(const std::shared_ptr<const Texture>& texture);
    void Placeholder(const SDL_FRect& rect);

    SDL_Renderer* _renderer;
    std::unordered_map<const Texture*, Picture> _images;
    std::unordered_map<const Material*, DissolvedCopy> _dissolved;
};

}  // namespace engine::window
