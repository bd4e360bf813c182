/*
 * Turns image draw items into SDL copies and rectangles. Draw settles colour, source texture and
 * sprite rectangle from the item and its material, gets the SDL texture through ImageOf, swaps in
 * a composed copy from Dissolved when the material is partly dissolved, cuts the fill and then
 * draws. ImageOf caches by texture address, failures included, and PixelsOf adds CPU pixels to the
 * same entries for composing.
 */
#include "platform/engine/render/window/ImagePainter.h"

#include <SDL_image.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/engine/app/Debug.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/window/Dissolve.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/Texture.h"

namespace engine::window {
namespace {

// Decodes an image into 4-byte RGBA pixels; null (with SDL's reason in `error`) when it
// cannot be read.
SurfacePtr Decode(const Texture& texture, std::string& error) {
    SDL_Surface* loaded = nullptr;
    if (!texture.Bytes().empty()) {
        loaded = IMG_Load_RW(
            SDL_RWFromConstMem(texture.Bytes().data(), static_cast<int>(texture.Bytes().size())), 1);
    } else {
        loaded = IMG_Load(texture.File().c_str());
    }
    if (loaded == nullptr) {
        error = IMG_GetError();
        return nullptr;
    }
    // RGBA32 means R, G, B, A in byte order on any machine, which the dissolve's byte indexing
    // depends on.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(loaded);
    if (!rgba)
        error = SDL_GetError();
    return rgba;
}

PixelView ViewOf(const SDL_Surface* surface) {
    if (surface == nullptr)
        return {};
    return {static_cast<const uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch};
}

}  // namespace

ImagePainter::ImagePainter(SDL_Renderer* renderer) : _renderer(renderer) {}

ImagePainter::~ImagePainter() = default;

void ImagePainter::Abandon() {
    // release() gives up the pointer without running its deleter, so no SDL call is made for it.
    for (auto& [texture, image] : _images)
        (void)image.texture.release();
    for (auto& [material, d] : _dissolved)
        (void)d.texture.release();
}

ImagePainter::Picture* ImagePainter::ImageOf(const std::shared_ptr<const Texture>& texture) {
    if (!texture)
        return nullptr;
    auto it = _images.find(texture.get());
    // The key is a bare address, which a new texture may reuse after the old one died. The expired
    // owner then locks to null, differs from the texture asked for, and the image is decoded
    // afresh.
    if (it != _images.end() && it->second.owner.lock() != texture) {
        _images.erase(it);
        it = _images.end();
    }
    if (it == _images.end()) {
        it = _images.emplace(texture.get(), Picture{}).first;
        Picture& image = it->second;
        image.owner = texture;
        std::string error;
        SurfacePtr pixels = Decode(*texture, error);
        if (pixels)
            image.texture.reset(SDL_CreateTextureFromSurface(_renderer, pixels.get()));
        if (!image.texture) {
            // The failed entry stays in the map, so later frames find it and neither decode nor
            // log again.
            image.failed = true;
            if (error.empty())
                error = SDL_GetError();
            Debug::LogError("WindowRenderer: cannot read image \"" + texture->Name() + "\" (" + error +
                            "); a placeholder is drawn");
        } else {
            image.width = pixels->w;
            image.height = pixels->h;
            SDL_SetTextureBlendMode(image.texture.get(), SDL_BLENDMODE_BLEND);
        }
    }
    return &it->second;
}

SDL_Surface* ImagePainter::PixelsOf(const std::shared_ptr<const Texture>& texture) {
    Picture* image = ImageOf(texture);
    if (image == nullptr || image->failed)
        return nullptr;
    if (!image->pixels) {
        std::string error;
        // Decoded a second time because ImageOf frees its surface after the upload; only textures
        // needed for a dissolve take up this memory.
        image->pixels = Decode(*texture, error);
    }
    return image->pixels.get();
}

// What an unreadable image looks like: a magenta frame with a cross.
void ImagePainter::Placeholder(const SDL_FRect& rect) {
    const Color magenta{1, 0, 1, 1};
    FillRect(_renderer, rect, {0.2f, 0.0f, 0.2f, 0.6f});
    OutlineRect(_renderer, rect, magenta, 2);
    SDL_SetRenderDrawColor(_renderer, 255, 0, 255, 255);
    SDL_RenderDrawLineF(_renderer, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
    SDL_RenderDrawLineF(_renderer, rect.x + rect.w, rect.y, rect.x, rect.y + rect.h);
}

SDL_Texture* ImagePainter::Dissolved(const Material& material, const std::shared_ptr<const Texture>& source,
                                     const SDL_FRect& rect, float amount, Color tint) {
    const Color edge =
        material.HasProperty("_EdgeColor") ? material.GetColor("_EdgeColor") : Color{1, 0.6f, 0.2f, 1};
    DissolvedCopy& d = _dissolved[&material];
    // Without a source the white image takes the rectangle's size, at most 512 a side: 1920 x 300
    // becomes 512 x 300 and is stretched when drawn. With one, the decoded image sets the size.
    const int width = source ? 0 : std::clamp(static_cast<int>(rect.w), 1, 512);
    const int height = source ? 0 : std::clamp(static_cast<int>(rect.h), 1, 512);
    const auto noiseTexture = material.GetTexture("_NoiseTex");
    if (d.texture && d.source == source.get() && d.noise == noiseTexture.get() && d.amount == amount &&
        d.edge == edge && d.tint == tint && (source || (d.width == width && d.height == height))) {
        return d.texture.get();
    }
    SDL_Surface* base = source ? PixelsOf(source) : nullptr;
    if (source && base == nullptr)
        return nullptr;
    const int w = base ? base->w : width;
    const int h = base ? base->h : height;
    if (!d.texture || d.width != w || d.height != h) {
        d.texture.reset(
            SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h));
        if (!d.texture)
            return nullptr;
        SDL_SetTextureBlendMode(d.texture.get(), SDL_BLENDMODE_BLEND);
        d.width = w;
        d.height = h;
    }
    // These lookups may add entries to _images, yet base stays valid: an unordered_map does not
    // move its elements when it grows.
    const PixelView noise = ViewOf(PixelsOf(noiseTexture));
    const PixelView ramp = ViewOf(PixelsOf(material.GetTexture("_RampTex")));
    void* out = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(d.texture.get(), nullptr, &out, &pitch) != 0)
        return nullptr;
    DissolvePixels(ViewOf(base), noise, ramp, {amount, edge, tint}, w, h, static_cast<uint8_t*>(out), pitch);
    SDL_UnlockTexture(d.texture.get());
    d.source = source.get();
    d.noise = noiseTexture.get();
    d.amount = amount;
    d.edge = edge;
    d.tint = tint;
    return d.texture.get();
}

void ImagePainter::Draw(const DrawItem& item, SDL_FRect dest) {
    if (dest.w <= 0 || dest.h <= 0)
        return;
    Color color = item.color;
    std::shared_ptr<const Texture> source = item.spriteAsset ? item.spriteAsset->GetTexture() : nullptr;
    Rect spriteRect = item.spriteAsset ? item.spriteAsset->GetRect() : Rect{};
    float dissolve = 0;
    if (item.material) {
        if (item.material->HasProperty("_MainColor"))
            color = Multiply(color, item.material->GetColor("_MainColor"));
        if (auto main = item.material->GetTexture("_MainTex")) {
            source = std::move(main);
            spriteRect = {0, 0, static_cast<float>(source->Width()), static_cast<float>(source->Height())};
        }
        dissolve = std::clamp(item.material->GetFloat("_Dissolve"), 0.0f, 1.0f);
    }
    if (dissolve >= 1.0f || color.a <= 0)
        return;

    SDL_Texture* texture = nullptr;
    SDL_FRect src{};
    if (source) {
        Picture* image = ImageOf(source);
        if (image->failed) {
            Placeholder(dest);
            return;
        }
        // For a texture 100 high, a sprite at y 10 and 30 high starts at row 100 - 40 = 60 from
        // the top.
        texture = image->texture.get();
        // Sprite rectangles count from the texture's bottom-left corner, as the UI does.
        src = {spriteRect.x, image->height - (spriteRect.y + spriteRect.height), spriteRect.width,
               spriteRect.height};
    }
    if (dissolve > 0) {
        const Color tint{std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f),
                         std::clamp(color.b, 0.0f, 1.0f), std::clamp(color.a, 0.0f, 1.0f)};
        if (SDL_Texture* d = Dissolved(*item.material, source, dest, dissolve, tint)) {
            int w = 0, h = 0;
            SDL_QueryTexture(d, nullptr, nullptr, &w, &h);
            // With a source, the copy has that texture's size and src still fits it; only the
            // white image needs a rectangle of its own.
            if (!source)
                src = {0, 0, static_cast<float>(w), static_cast<float>(h)};
            texture = d;
            // The tint is already in the copy's pixels, so tinting again would apply it twice.
            color = {1, 1, 1, 1};
        }
    }

    if (item.filled) {
        const float f = std::clamp(item.fillAmount, 0.0f, 1.0f);
        if (f <= 0)
            return;
        if (item.fillMethod == Image::FillMethod::Horizontal) {
            // Source and destination shrink by the same share, so the image is cut and not
            // squeezed: 200 wide at 0.25 shows its left 50.
            dest.w *= f;
            src.w *= f;
        } else {
            // y runs down, so keeping the bottom means moving the top: 100 high at 0.3 moves down
            // by 70 and keeps 30. src.y must change before src.h, as it needs the full height.
            const float cut = dest.h * (1 - f);
            dest.y += cut;
            dest.h -= cut;
            src.y += src.h * (1 - f);
            src.h *= f;
        }
    }
    if (texture == nullptr) {
        FillRect(_renderer, dest, color);
        return;
    }
    // These modulations stay on the cached texture, so each draw sets them anew.
    SDL_SetTextureColorMod(texture, Channel(color.r), Channel(color.g), Channel(color.b));
    SDL_SetTextureAlphaMod(texture, Channel(color.a));
    // The copy takes whole source pixels; a sliver of 0.2 rounds to 0 and is raised to 1, so there
    // is still a pixel to show.
    const SDL_Rect srcInt{static_cast<int>(std::lround(src.x)), static_cast<int>(std::lround(src.y)),
                          std::max(1, static_cast<int>(std::lround(src.w))),
                          std::max(1, static_cast<int>(std::lround(src.h)))};
    SDL_RenderCopyF(_renderer, texture, &srcInt, &dest);
}

bool ImagePainter::CoversAsClear(const DrawItem& item, const SDL_FRect& dest, int w, int h, Color& color) {
    if (item.kind != DrawItem::Kind::Image || item.spriteAsset || item.filled)
        return false;
    color = item.color;
    if (item.material) {
        if (item.material->GetTexture("_MainTex") || item.material->GetFloat("_Dissolve") > 0)
            return false;
        if (item.material->HasProperty("_MainColor"))
            color = Multiply(color, item.material->GetColor("_MainColor"));
    }
    // Anything below full alpha has to blend with what lies beneath, which a clear cannot do.
    // color is already written here, so it counts only when the result is true.
    if (color.a < 1)
        return false;
    return dest.x <= 0 && dest.y <= 0 && dest.x + dest.w >= static_cast<float>(w) &&
           dest.y + dest.h >= static_cast<float>(h);
}

}  // namespace engine::window
