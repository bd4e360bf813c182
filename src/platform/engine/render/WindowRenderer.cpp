/*
 * Shows each draw list in an SDL window and turns mouse and key events into button clicks. Create
 * opens the window and registers a frame-loop pump that calls PumpEvents. Draw paints the items in
 * order and rebuilds the list of button rectangles, so input acts on what the last drawn frame
 * showed. Decoded images, dissolved copies, fonts and rendered texts stay cached in State between
 * frames. Losing the display connection is final: drawing stops, a fallback renderer may take
 * over, and teardown leaves the window's SDL objects alone.
 */
#include "platform/engine/render/WindowRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "platform/engine/Debug.h"
#include "platform/engine/FrameLoop.h"
#include "platform/engine/Screen.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/TextAsset.h"
#include "platform/engine/resources/Texture.h"
#include "platform/engine/ui/Button.h"

namespace engine {
namespace {

// Fonts tried, in order, when the configured one cannot be read.
constexpr std::array<const char*, 3> kFallbackFonts{
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};
// The share of the dissolve range drawn in the edge colour.
constexpr float kDissolveEdge = 0.08f;

// Clamping before scaling makes out-of-range values saturate instead of wrapping: 1.2 gives 255,
// -0.5 gives 0, and 0.5 rounds from 127.5 to 128.
uint8_t Channel(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// Decodes an image into 4-byte RGBA pixels; null (with SDL's reason in `error`) when it
// cannot be read.
SurfacePtr Decode(const Texture& texture, std::string& error) {
    SDL_Surface* loaded = nullptr;
    if (!texture.Bytes().empty()) {
        // The final 1 makes SDL_image close the stream. The stream only points at the texture's
        // bytes, which therefore have to live until this call returns.
        loaded = IMG_Load_RW(
            SDL_RWFromConstMem(texture.Bytes().data(), static_cast<int>(texture.Bytes().size())), 1);
    } else {
        loaded = IMG_Load(texture.File().c_str());
    }
    if (loaded == nullptr) {
        error = IMG_GetError();
        return nullptr;
    }
    // One fixed layout, bytes in the order R, G, B, A, lets the dissolve code find a pixel at x *
    // 4 whatever format the file had.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(loaded);
    if (!rgba)
        error = SDL_GetError();
    return rgba;
}

// A fatal error of the display connection: Xlib would end the process after its handler
// runs; this hook returns instead and the renderer stops drawing (Xlib ignores the calls
// made on a connection it has marked broken).
bool& DisplayLostFlag() {
    // This flag belongs to the process, because Xlib's handlers are not told which renderer they
    // concern. Nothing clears it again, so after one loss Create refuses to open further windows.
    static bool lost = false;
    return lost;
}
void OnDisplayLost(Display*, void*) {
    DisplayLostFlag() = true;
}
// Every connection of the process (SDL's, the GL driver's) reports here first; it hooks
// the exit of the connection that broke, then Xlib goes on to that hook.
int OnIoError(Display* display) {
    DisplayLostFlag() = true;
    XSetIOErrorExitHandler(display, OnDisplayLost, nullptr);
    return 0;
}

// SDL and its libraries, started once per window renderer (each counts its users).
struct Libraries {
    // Each flag is set only once its library has started, so a Create that fails halfway shuts
    // down just what it opened.
    bool video = false, ttf = false;
    ~Libraries() {
        if (ttf)
            TTF_Quit();
        if (video) {
            IMG_Quit();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------

Color FrameCapture::At(int x, int y) const {
    // Points outside the picture read as opaque black. The test also keeps the index below within
    // the pixel array.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0, 1};
    // Rows follow each other without padding, 4 bytes a pixel: in a capture 100 wide, pixel (3, 2)
    // starts at byte (2 * 100 + 3) * 4 = 812.
    const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool FrameCapture::SavePng(const std::filesystem::path& file) const {
    if (Empty()) {
        Debug::LogError("Screenshot: nothing was captured to write to " + file.string());
        return false;
    }
    // The surface borrows the pixels and does not free them. The const_cast only satisfies SDL's
    // signature, as saving reads the pixels and leaves them unchanged.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height,
                                                          32, width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface || IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        Debug::LogError("Screenshot: cannot write " + file.string() + ": " + SDL_GetError());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------

struct WindowRenderer::State {
    Options options;
    // Declared before the caches because members are destroyed in reverse order: the libraries
    // shut down after everything that was made with them is gone.
    Libraries libraries;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int pump = 0;
    // Records that this renderer has dealt with the loss, while DisplayLostFlag says that it
    // happened. The difference between the two lets PumpEvents report it exactly once.
    bool lost = false;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();

    // Images, by the texture asset they were decoded from (the weak reference tells a
    // texture from a new one at a reused address).
    struct Picture {
        std::weak_ptr<const Texture> owner;
        TexturePtr texture;
        SurfacePtr pixels;  // decoded on first need (dissolve)
        int width = 0, height = 0;
        // A failed picture keeps its cache entry, so an unreadable image is tried and logged once
        // and not in every frame.
        bool failed = false;
    };
    std::unordered_map<const Texture*, Picture> images;

    // Dissolved copies, by material: recomposed when the dissolve amount or the edge changes.
    struct Dissolved {
        const Texture* source = nullptr;
        const Texture* noise = nullptr;
        float amount = -1;
        Color edge, tint;
        int width = 0, height = 0;
        TexturePtr texture;
    };
    std::unordered_map<const Material*, Dissolved> dissolved;

    // Fonts by pixel size, all opened from one file's bytes.
    std::shared_ptr<const TextAsset> fontAsset;
    std::vector<uint8_t> fallbackFontBytes;
    bool fontChecked = false, fontMissing = false;
    std::unordered_map<int, TTF_Font*> fonts;

    // Rendered texts, by the element's path: drawn again only when what they show changes.
    struct TextImage {
        std::string text;
        int size = 0, wrapWidth = 0;
        Text::Alignment alignment{};
        TexturePtr texture;
        int width = 0, height = 0;
        // The value of frameNumber when this text was last drawn, from which ForgetOldTexts works
        // out its age.
        int64_t usedFrame = 0;
    };
    std::unordered_map<std::string, TextImage> texts;
    int64_t frameNumber = 0;

    // What the last frame showed that input can reach, topmost last.
    struct Target {
        Weak<Button> button;
        SDL_FRect rect{};
        bool interactable = false;
        bool cancel = false;
    };
    std::vector<Target> targets;
    // These three are plain pointers that may outlive their buttons, so they are compared by
    // address. Before focused is followed, Alive has to find it among the current targets.
    Button* hovered = nullptr;
    Button* pressed = nullptr;
    Button* focused = nullptr;

    bool captureNext = false;
    FrameCapture capture;
    std::filesystem::path screenshotFile;
    double screenshotAt = -1;

    ~State() {
        if (lost) {
            // Every SDL call that reaches a broken display connection ends the process in
            // Xlib, so the window, its renderer and its textures are left as they are.
            for (auto& [texture, image] : images)
                (void)image.texture.release();
            for (auto& [material, d] : dissolved)
                (void)d.texture.release();
            for (auto& [path, text] : texts)
                (void)text.texture.release();
            renderer = nullptr;
            window = nullptr;
            // Stops the Libraries destructor from closing the video subsystem over the broken
            // connection. Fonts need no display, so they are still closed as usual.
            libraries.video = false;
        }
        // The order matters: textures belong to the SDL renderer and go before it, the renderer
        // goes before its window, and fonts are closed before the library that made them shuts
        // down.
        images.clear();
        dissolved.clear();
        texts.clear();
        for (auto& [size, font] : fonts)
            TTF_CloseFont(font);
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (window != nullptr)
            SDL_DestroyWindow(window);
    }

    // --- geometry -------------------------------------------------------------------

    // A UI rectangle (origin bottom-left, y up) in window pixels (origin top-left, y down).
    SDL_FRect ToWindow(const Rect& r) const {
        // On a screen 720 high, a rectangle at y = 100 with height 50 gets its top edge at 720 -
        // (100 + 50) = 570.
        return {r.x, Screen::Height() - (r.y + r.height), r.width, r.height};
    }

    void OutputSize(int& w, int& h) const {
        // Without a renderer the answer is 0 x 0, which callers read as nothing to draw on.
        w = h = 0;
        if (renderer != nullptr)
            SDL_GetRendererOutputSize(renderer, &w, &h);
    }

    void SyncScreenSize() {
        // The size comes from the renderer's output and not from the window, so one UI unit is one
        // drawn pixel on scaled displays too. A zero size is ignored, which leaves the last usable
        // Screen size in place.
        int w = 0, h = 0;
        OutputSize(w, h);
        if (w > 0 && h > 0)
            Screen::SetSize(static_cast<float>(w), static_cast<float>(h));
    }

    // --- images ---------------------------------------------------------------------

    Picture* ImageOf(const std::shared_ptr<const Texture>& texture) {
        // Only a null texture gives a null result. An image that could not be read gives an entry
        // with failed set, so callers have to check for both. The returned pointer stays valid
        // while other entries are added, because unordered_map does not move its elements.
        if (!texture)
            return nullptr;
        auto it = images.find(texture.get());
        if (it != images.end() && it->second.owner.lock() != texture) {
            images.erase(it);
            it = images.end();
        }
        if (it == images.end()) {
            it = images.emplace(texture.get(), Picture{}).first;
            Picture& image = it->second;
            image.owner = texture;
            std::string error;
            SurfacePtr pixels = Decode(*texture, error);
            if (pixels)
                image.texture.reset(SDL_CreateTextureFromSurface(renderer, pixels.get()));
            if (!image.texture) {
                image.failed = true;
                // Decode fills in the reason when it fails. If it is still empty here, the pixels
                // were read and it was the upload to the renderer that failed.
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

    SDL_Surface* PixelsOf(const std::shared_ptr<const Texture>& texture) {
        // Gives the pixels in main memory, which the dissolve needs to read. ImageOf drops its
        // decoded surface after the upload, so the first call here decodes again and keeps the
        // result. Images that are only drawn therefore hold no second copy.
        Picture* image = ImageOf(texture);
        if (image == nullptr || image->failed)
            return nullptr;
        if (!image->pixels) {
            std::string error;
            image->pixels = Decode(*texture, error);
        }
        return image->pixels.get();
    }

    void FillRect(const SDL_FRect& rect, Color color) {
        SDL_SetRenderDrawColor(renderer, Channel(color.r), Channel(color.g), Channel(color.b),
                               Channel(color.a));
        SDL_RenderFillRectF(renderer, &rect);
    }

    void OutlineRect(const SDL_FRect& rect, Color color, float thickness) {
        // The strips are at most half the rectangle thick: at 10 x 3 with thickness 2, t becomes
        // 1.5 and the side strips get height 3 - 2 * 1.5 = 0. The side strips run between the top
        // and bottom ones, so no corner is blended twice and a translucent outline keeps an even
        // shade.
        const float t = std::min({thickness, rect.w / 2, rect.h / 2});
        FillRect({rect.x, rect.y, rect.w, t}, color);
        FillRect({rect.x, rect.y + rect.h - t, rect.w, t}, color);
        FillRect({rect.x, rect.y + t, t, rect.h - 2 * t}, color);
        FillRect({rect.x + rect.w - t, rect.y + t, t, rect.h - 2 * t}, color);
    }

    // What an unreadable image looks like: a magenta frame with a cross.
    void Placeholder(const SDL_FRect& rect) {
        const Color magenta{1, 0, 1, 1};
        FillRect(rect, {0.2f, 0.0f, 0.2f, 0.6f});
        OutlineRect(rect, magenta, 2);
        SDL_SetRenderDrawColor(renderer, 255, 0, 255, 255);
        SDL_RenderDrawLineF(renderer, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
        SDL_RenderDrawLineF(renderer, rect.x + rect.w, rect.y, rect.x, rect.y + rect.h);
    }

    // The material's dissolve of an image: the pixels whose noise is below the amount go,
    // those just above it take the edge colour. Null when the material does not dissolve.
    // The tint is baked into the kept pixels (the edge keeps its own colour), so the result
    // is drawn untinted.
    SDL_Texture* DissolvedTexture(const DrawItem& item, const std::shared_ptr<const Texture>& source,
                                  const SDL_FRect& rect, float amount, Color tint) {
        // The item must have a material. DrawImage calls this only with a dissolve above 0, which
        // it reads from the material.
        const Material& material = *item.material;
        const Color edge =
            material.HasProperty("_EdgeColor") ? material.GetColor("_EdgeColor") : Color{1, 0.6f, 0.2f, 1};
        Dissolved& d = dissolved[&material];
        // With no source image, the dissolve is composed over plain white at the rectangle's size,
        // limited to 1 to 512 a side, and stretched when drawn: 800 x 300 is composed as 512 x
        // 300. With a source, the image's own size is used and these stay 0.
        const int width = source ? 0 : std::clamp(static_cast<int>(rect.w), 1, 512);
        const int height = source ? 0 : std::clamp(static_cast<int>(rect.h), 1, 512);
        const auto noiseTexture = material.GetTexture("_NoiseTex");
        // While all of these match, the earlier result is returned and the pixel loop is skipped.
        // The rectangle's size counts only without a source, since a source brings its own size.
        if (d.texture && d.source == source.get() && d.noise == noiseTexture.get() && d.amount == amount &&
            d.edge == edge && d.tint == tint && (source || (d.width == width && d.height == height))) {
            return d.texture.get();
        }
        SDL_Surface* base = source ? PixelsOf(source) : nullptr;
        if (source && base == nullptr)
            return nullptr;
        const int w = base ? base->w : width;
        const int h = base ? base->h : height;
        // Only a new size needs a new texture. When just the amount or a colour changes, the
        // existing streaming texture is rewritten.
        if (!d.texture || d.width != w || d.height != h) {
            d.texture.reset(
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h));
            if (!d.texture)
                return nullptr;
            SDL_SetTextureBlendMode(d.texture.get(), SDL_BLENDMODE_BLEND);
            d.width = w;
            d.height = h;
        }
        SDL_Surface* noise = PixelsOf(noiseTexture);
        SDL_Surface* ramp = PixelsOf(material.GetTexture("_RampTex"));
        static constexpr std::array<uint8_t, 4> kWhite{255, 255, 255, 255};
        void* out = nullptr;
        int pitch = 0;
        // The locked memory is for writing only and need not hold the previous pixels, so the loop
        // below writes all four bytes of each pixel. Rows can be padded, which is why they are
        // stepped by pitch and not by w * 4.
        if (SDL_LockTexture(d.texture.get(), nullptr, &out, &pitch) != 0)
            return nullptr;
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(out) + static_cast<std::ptrdiff_t>(y) * pitch;
            const uint8_t* in = base ? static_cast<const uint8_t*>(base->pixels) +
                                           static_cast<std::ptrdiff_t>(y) * base->pitch
                                     : nullptr;
            for (int x = 0; x < w; ++x) {
                uint8_t* px = row + x * 4;
                const uint8_t* from = in != nullptr ? in + x * 4 : kWhite.data();
                // The casts drop the fraction and cannot overflow, because DrawImage limits the
                // tint to 0 to 1 before passing it: 255 * 0.5 = 127.5 becomes 127.
                px[0] = static_cast<uint8_t>(from[0] * tint.r);
                px[1] = static_cast<uint8_t>(from[1] * tint.g);
                px[2] = static_cast<uint8_t>(from[2] * tint.b);
                px[3] = static_cast<uint8_t>(from[3] * tint.a);
                // Sampling at pixel centres in 0 to 1 coordinates stretches noise of any size over
                // the image: with w = 4, x = 0 reads at u = 0.125.
                const float n = NoiseAt(noise, (x + 0.5f) / w, (y + 0.5f) / h, x, y);
                // With amount 0.5 the edge band reaches from 0.5 to 0.58. Noise of 0.49 makes the
                // pixel vanish, 0.54 colours it from the ramp at (0.54 - 0.5) / 0.08 = 0.5, and
                // 0.6 leaves the tinted image.
                if (n < amount) {
                    px[3] = 0;
                } else if (n < amount + kDissolveEdge) {
                    const Color e = ramp ? RampAt(ramp, (n - amount) / kDissolveEdge) : edge;
                    px[0] = Channel(e.r);
                    px[1] = Channel(e.g);
                    px[2] = Channel(e.b);
                    // The image's own alpha stays a factor, so the edge does not light up where
                    // the image is transparent. The tint's alpha fades the edge along with the
                    // rest.
                    px[3] = static_cast<uint8_t>((in != nullptr ? in[x * 4 + 3] : 255) *
                                                 std::clamp(e.a * tint.a, 0.0f, 1.0f));
                }
            }
        }
        SDL_UnlockTexture(d.texture.get());
        d.source = source.get();
        d.noise = noiseTexture.get();
        d.amount = amount;
        d.edge = edge;
        d.tint = tint;
        return d.texture.get();
    }

    // The noise texture's red channel at (u, v), or a fixed hash of the pixel without one.
    static float NoiseAt(SDL_Surface* noise, float u, float v, int x, int y) {
        if (noise == nullptr) {
            // The value depends on x and y alone, so the pattern holds still while the amount
            // grows, and a pixel that has gone stays gone. Unsigned arithmetic wraps by
            // definition, and 16 bits divided by 65535 give a result from 0 to 1 inclusive.
            uint32_t hash = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            return static_cast<float>((hash ^ (hash >> 15)) & 0xFFFF) / 65535.0f;
        }
        // Takes the nearest pixel without blending between neighbours: u = 0.125 in noise 256 wide
        // reads column 32.
        const int nx = std::clamp(static_cast<int>(u * noise->w), 0, noise->w - 1);
        const int ny = std::clamp(static_cast<int>(v * noise->h), 0, noise->h - 1);
        return static_cast<const uint8_t*>(noise->pixels)[ny * noise->pitch + nx * 4] / 255.0f;
    }

    static Color RampAt(SDL_Surface* ramp, float t) {
        // Reads a single row, at half the ramp's height. Its left end colours the pixels about to
        // vanish and its right end those furthest from vanishing: t = 0.5 in a ramp 256 wide reads
        // column 128.
        const int x = std::clamp(static_cast<int>(t * ramp->w), 0, ramp->w - 1);
        const uint8_t* p = static_cast<const uint8_t*>(ramp->pixels) + (ramp->h / 2) * ramp->pitch + x * 4;
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }

    void DrawImage(const DrawItem& item) {
        SDL_FRect dest = ToWindow(item.rect);
        if (dest.w <= 0 || dest.h <= 0)
            return;
        Color color = item.color;
        std::shared_ptr<const Texture> source = item.spriteAsset ? item.spriteAsset->GetTexture() : nullptr;
        Rect spriteRect = item.spriteAsset ? item.spriteAsset->GetRect() : Rect{};
        float dissolve = 0;
        if (item.material) {
            if (item.material->HasProperty("_MainColor"))
                color = Multiply(color, item.material->GetColor("_MainColor"));
            // The material's own texture takes the place of the sprite's and is shown whole,
            // because the sprite's rectangle describes a region of a different image.
            if (auto main = item.material->GetTexture("_MainTex")) {
                source = std::move(main);
                spriteRect = {0, 0, static_cast<float>(source->Width()),
                              static_cast<float>(source->Height())};
            }
            dissolve = std::clamp(item.material->GetFloat("_Dissolve"), 0.0f, 1.0f);
        }
        // A full dissolve has to be handled here: the per-pixel test would still draw edge colour
        // where the noise is exactly 1.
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
            // In an image 256 high, a sprite at y = 0 with height 64 is read from row 256 - 64 =
            // 192.
            texture = image->texture.get();
            // Sprite rectangles count from the texture's bottom-left corner, as the UI does.
            src = {spriteRect.x, image->height - (spriteRect.y + spriteRect.height), spriteRect.width,
                   spriteRect.height};
        }
        if (dissolve > 0) {
            const Color tint{std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f),
                             std::clamp(color.b, 0.0f, 1.0f), std::clamp(color.a, 0.0f, 1.0f)};
            // If the dissolved copy cannot be made, the undissolved image is drawn with its normal
            // tint.
            if (SDL_Texture* d = DissolvedTexture(item, source, dest, dissolve, tint)) {
                int w = 0, h = 0;
                SDL_QueryTexture(d, nullptr, nullptr, &w, &h);
                // With a source, the sprite's rectangle computed above still fits, because the
                // dissolved copy has the same size as the image.
                if (!source)
                    src = {0, 0, static_cast<float>(w), static_cast<float>(h)};
                texture = d;
                color = {1, 1, 1, 1};
            }
        }

        if (item.filled) {
            const float f = std::clamp(item.fillAmount, 0.0f, 1.0f);
            if (f <= 0)
                return;
            // Source and destination are cut by the same share, so the fill crops the picture and
            // does not squeeze it. A horizontal fill keeps the left part and the other kind keeps
            // the bottom: at 0.3, an image 100 high moves down by 70 and shows its lowest 30.
            if (item.fillMethod == Image::FillMethod::Horizontal) {
                dest.w *= f;
                src.w *= f;
            } else {
                const float cut = dest.h * (1 - f);
                dest.y += cut;
                dest.h -= cut;
                src.y += src.h * (1 - f);
                src.h *= f;
            }
        }
        if (texture == nullptr) {
            FillRect(dest, color);
            return;
        }
        SDL_SetTextureColorMod(texture, Channel(color.r), Channel(color.g), Channel(color.b));
        SDL_SetTextureAlphaMod(texture, Channel(color.a));
        // SDL takes whole source pixels. The minimum of 1 keeps a very small fill visible, since a
        // width of 0.3 would round to 0.
        const SDL_Rect srcInt{static_cast<int>(std::lround(src.x)), static_cast<int>(std::lround(src.y)),
                              std::max(1, static_cast<int>(std::lround(src.w))),
                              std::max(1, static_cast<int>(std::lround(src.h)))};
        SDL_RenderCopyF(renderer, texture, &srcInt, &dest);
    }

    // Whether an item is an opaque, untextured, unfilled, undissolved rectangle covering
    // the whole output; `color` is then its colour, tint included.
    bool CoversAsClear(const DrawItem& item, int w, int h, Color& color) const {
        if (item.kind != DrawItem::Kind::Image || item.spriteAsset || item.filled)
            return false;
        color = item.color;
        if (item.material) {
            if (item.material->GetTexture("_MainTex") || item.material->GetFloat("_Dissolve") > 0)
                return false;
            if (item.material->HasProperty("_MainColor"))
                color = Multiply(color, item.material->GetColor("_MainColor"));
        }
        // Anything translucent has to be blended over the configured background, which a clear
        // cannot do.
        if (color.a < 1)
            return false;
        const SDL_FRect r = ToWindow(item.rect);
        return r.x <= 0 && r.y <= 0 && r.x + r.w >= static_cast<float>(w) &&
               r.y + r.h >= static_cast<float>(h);
    }

    // --- text -----------------------------------------------------------------------

    void OpenFontFile() {
        // Set before anything is tried, so the search for a font and its error message happen
        // once, not for each text.
        fontChecked = true;
        fontAsset = Resources::Load<TextAsset>(options.font);
        if (fontAsset && !fontAsset->Bytes().empty()) {
            // Opening one size shows whether the bytes really are a font. The probe is not wasted,
            // as it becomes the cached font for size 16.
            if (TTF_Font* probe = OpenFont(16)) {
                fonts.emplace(16, probe);
                return;
            }
        }
        // OpenFont chooses its bytes by whether this is set, so an unusable asset has to be
        // dropped before the fallback can be used.
        fontAsset.reset();
        std::string fallback;
        for (const char* path : kFallbackFonts) {
            if (TTF_Font* font = TTF_OpenFont(path, 16)) {
                TTF_CloseFont(font);
                fallback = path;
                break;
            }
        }
        if (fallback.empty()) {
            fontMissing = true;
            Debug::LogError("WindowRenderer: cannot read the font \"" + options.font +
                            "\" and no system font was found; texts are drawn as bars");
            return;
        }
        Debug::LogError("WindowRenderer: cannot read the font \"" + options.font + "\"; using " + fallback);
        SDL_RWops* file = SDL_RWFromFile(fallback.c_str(), "rb");
        const Sint64 size = file ? SDL_RWsize(file) : -1;
        if (size > 0) {
            fallbackFontBytes.resize(static_cast<std::size_t>(size));
            SDL_RWread(file, fallbackFontBytes.data(), 1, fallbackFontBytes.size());
        }
        if (file)
            SDL_RWclose(file);
        if (fallbackFontBytes.empty())
            fontMissing = true;
    }

    TTF_Font* OpenFont(int size) {
        const std::vector<uint8_t>& bytes = fontAsset ? fontAsset->Bytes() : fallbackFontBytes;
        if (bytes.empty())
            return nullptr;
        // SDL_ttf takes over the stream and keeps reading from these bytes until the font is
        // closed. The vector must not be changed or freed while a font opened from it is in use.
        return TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, size);
    }

    TTF_Font* FontOf(int size) {
        if (!fontChecked)
            OpenFontFile();
        if (fontMissing)
            return nullptr;
        // Clamped before the lookup, so requests for sizes 1 and 3 share the font of size 4.
        size = std::clamp(size, 4, 256);
        if (auto it = fonts.find(size); it != fonts.end())
            return it->second;
        TTF_Font* font = OpenFont(size);
        if (font != nullptr)
            fonts.emplace(size, font);
        return font;
    }

    static int HorizontalPart(Text::Alignment a) {
        // This and VerticalPart rely on Text::Alignment being numbered row by row, three to a row:
        // value 5 gives 5 % 3 = 2, right, and 5 / 3 = 1, middle.
        return static_cast<int>(a) % 3;
    }  // 0 left, 1 centre, 2 right
    static int VerticalPart(Text::Alignment a) {
        return static_cast<int>(a) / 3;
    }  // 0 upper, 1 middle, 2 lower

    void DrawText(const DrawItem& item) {
        if (item.text.empty() || item.color.a <= 0)
            return;
        const SDL_FRect box = ToWindow(item.rect);
        if (box.w <= 0 || box.h <= 0)
            return;
        TTF_Font* font = FontOf(item.fontSize);
        if (font == nullptr) {
            // Without a font, a bar stands for the text's first line.
            const float h = std::min(box.h, static_cast<float>(item.fontSize));
            // The width allows half the height for each byte of text: 10 bytes at size 20 give 20
            // * 0.5 * 10 = 100 pixels, cut to the box.
            FillRect({box.x, box.y, std::min(box.w, h * 0.5f * static_cast<float>(item.text.size())), h},
                     {item.color.r, item.color.g, item.color.b, item.color.a * 0.5f});
            return;
        }
        // A wrap width of 0 makes SDL_ttf break lines only at newlines.
        const int wrapWidth = item.wrap ? std::max(1, static_cast<int>(box.w)) : 0;
        auto it = texts.find(item.path);
        if (it == texts.end())
            it = texts.emplace(item.path, TextImage{}).first;
        TextImage& t = it->second;
        // Marked on cache hits as well. Otherwise a text that stays on screen unchanged would look
        // unused and lose its texture.
        t.usedFrame = frameNumber;
        if (!t.texture || t.text != item.text || t.size != item.fontSize || t.wrapWidth != wrapWidth ||
            t.alignment != item.alignment) {
            static constexpr std::array<int, 3> kAlign{TTF_WRAPPED_ALIGN_LEFT, TTF_WRAPPED_ALIGN_CENTER,
                                                       TTF_WRAPPED_ALIGN_RIGHT};
            // The alignment is a setting of the font, which all texts of this size share, so it
            // has to be set again before each rendering.
            TTF_SetFontWrappedAlign(font, kAlign[HorizontalPart(item.alignment)]);
            // Rendered in white so that the colour and alpha set below can tint it. Fading or
            // recolouring a text then reuses the same texture.
            SurfacePtr surface(TTF_RenderUTF8_Blended_Wrapped(
                font, item.text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapWidth)));
            t.texture.reset(surface ? SDL_CreateTextureFromSurface(renderer, surface.get()) : nullptr);
            t.text.assign(item.text);
            t.size = item.fontSize;
            t.wrapWidth = wrapWidth;
            t.alignment = item.alignment;
            // A missing texture makes the test above fail next time, so the text is rendered again
            // in the next frame even though its other values match.
            if (!t.texture)
                return;
            t.width = surface->w;
            t.height = surface->h;
            SDL_SetTextureBlendMode(t.texture.get(), SDL_BLENDMODE_BLEND);
        }
        const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
        // The free space is shared out by the alignment: a text 60 wide in a box 100 wide moves by
        // (100 - 60) * 1 / 2 = 20 when centred and by 40 when right-aligned. A text larger than
        // its box gives a negative shift and sticks out, as nothing clips it here.
        const float x = box.x + (box.w - w) * static_cast<float>(HorizontalPart(item.alignment)) / 2.0f;
        const float y = box.y + (box.h - h) * static_cast<float>(VerticalPart(item.alignment)) / 2.0f;
        SDL_SetTextureColorMod(t.texture.get(), Channel(item.color.r), Channel(item.color.g),
                               Channel(item.color.b));
        SDL_SetTextureAlphaMod(t.texture.get(), Channel(item.color.a));
        // Rounding to whole pixels puts the glyphs' pixels exactly on output pixels, which avoids
        // blur from resampling.
        const SDL_FRect dest{std::round(x), std::round(y), w, h};
        SDL_RenderCopyF(renderer, t.texture.get(), nullptr, &dest);
    }

    // Texts not drawn for a while give their textures back.
    void ForgetOldTexts() {
        // The sweep runs in one of 120 drawn frames and keeps entries up to 120 frames old, so an
        // unused text goes between 121 and 240 frames after its last use.
        if (frameNumber % 120 != 0)
            return;
        std::erase_if(texts, [&](const auto& entry) { return frameNumber - entry.second.usedFrame > 120; });
    }

    // --- buttons --------------------------------------------------------------------

    void DrawButtonLook(const DrawItem& item) {
        Button* button = item.button.Get();
        const SDL_FRect rect = ToWindow(item.rect);
        // Recorded before the early returns: a button with an empty rectangle paints nothing, yet
        // it can still take focus and answer the cancel key.
        targets.push_back({item.button, rect, item.interactable, item.cancel});
        if (button == nullptr || rect.w <= 0 || rect.h <= 0)
            return;
        if (!item.interactable) {
            FillRect(rect, {0.0f, 0.0f, 0.0f, 0.35f});
            return;
        }
        // The darker look goes away while the pointer is dragged off the pressed button and comes
        // back with it, which matches what a release would do at that moment.
        if (button == pressed && pressed == hovered) {
            FillRect(rect, {0.0f, 0.0f, 0.0f, 0.25f});
        } else if (button == hovered) {
            FillRect(rect, {1.0f, 1.0f, 1.0f, 0.15f});
        }
        if (button == focused)
            OutlineRect(rect, {1.0f, 1.0f, 1.0f, 0.9f}, 2);
    }

    // --- input ----------------------------------------------------------------------

    Button* Hit(float x, float y) const {
        // Searching backwards finds the button drawn last, which is the one on top. The search
        // ends at the first rectangle that holds the point, so a disabled button blocks the ones
        // under it and does not let the click through.
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
            const SDL_FRect& r = it->rect;
            // The right and bottom edges are excluded, so a point on the border between two
            // touching buttons belongs to just one of them.
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                Button* button = it->button.Get();
                return it->interactable ? button : nullptr;
            }
        }
        return nullptr;
    }

    // Window coordinates of an event to drawable pixels (they differ on scaled displays).
    void ToPixels(int wx, int wy, float& x, float& y) const {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        OutputSize(pw, ph);
        // With a window 640 units wide and an output of 1280 pixels, x = 100 becomes 200. A window
        // size of 0 skips the division and passes the coordinate on unchanged.
        x = ww > 0 ? static_cast<float>(wx) * pw / ww : static_cast<float>(wx);
        y = wh > 0 ? static_cast<float>(wy) * ph / wh : static_cast<float>(wy);
    }

    bool Alive(Button* button) const {
        // The argument is only compared with the targets' current buttons and never followed, so a
        // pointer to a destroyed button may be passed in.
        return button != nullptr && std::any_of(targets.begin(), targets.end(),
                                                [&](const Target& t) { return t.button.Get() == button; });
    }

    void MoveFocus(int step) {
        std::vector<Button*> order;  // only on Tab, so a list is fine
        for (const Target& t : targets) {
            if (Button* b = t.button.Get(); b != nullptr && t.interactable)
                order.push_back(b);
        }
        if (order.empty()) {
            focused = nullptr;
            return;
        }
        const auto at = std::find(order.begin(), order.end(), focused);
        const int n = static_cast<int>(order.size());
        // Without a focused button, Tab starts at the first and Shift+Tab at the last. The added n
        // keeps the index from going negative: with three buttons, stepping back from 0 gives (-1
        // + 3) % 3 = 2.
        const int index = at == order.end() ? (step > 0 ? 0 : n - 1)
                                            : ((static_cast<int>(at - order.begin()) + step) % n + n) % n;
        focused = order[index];
    }

    void PressCancel() {
        // The topmost button that accepts cancel gets the key. Unlike in Hit, disabled ones are
        // passed over, and the return after the click limits one key press to one button.
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
            if (!it->cancel || !it->interactable)
                continue;
            if (Button* button = it->button.Get()) {
                button->Click();
                return;
            }
        }
    }

    void OnKey(const SDL_KeyboardEvent& key) {
        switch (key.keysym.sym) {
            case SDLK_TAB:
                MoveFocus((key.keysym.mod & KMOD_SHIFT) != 0 ? -1 : 1);
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_SPACE:
                // A held key sends repeated events. They are ignored here so that holding Enter
                // clicks once, whereas a held Tab keeps moving the focus.
                if (key.repeat == 0 && Alive(focused))
                    focused->Click();
                break;
            case SDLK_ESCAPE:
                if (key.repeat == 0)
                    PressCancel();
                break;
            default:
                break;
        }
    }

    void Handle(const SDL_Event& e) {
        // SDL has one event queue for the whole process, so events that name another window have
        // to be told apart and ignored.
        const uint32_t id = SDL_GetWindowID(window);
        switch (e.type) {
            case SDL_QUIT:
                FrameLoop::Quit();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id)
                    break;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    FrameLoop::Quit();
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    SyncScreenSize();
                // Only the hover ends. The pressed button is remembered, so returning to it and
                // releasing there still clicks.
                if (e.window.event == SDL_WINDOWEVENT_LEAVE)
                    hovered = nullptr;
                break;
            case SDL_MOUSEMOTION: {
                if (e.motion.windowID != id)
                    break;
                float x, y;
                ToPixels(e.motion.x, e.motion.y, x, y);
                hovered = Hit(x, y);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT)
                    break;
                float x, y;
                ToPixels(e.button.x, e.button.y, x, y);
                Button* at = Hit(x, y);
                hovered = at;
                if (e.type == SDL_MOUSEBUTTONDOWN) {
                    pressed = at;
                } else {
                    // A click needs press and release on the same button, and dragging off before
                    // the release cancels it. The pressed button is cleared first, so a handler
                    // run by Click finds no press in progress.
                    Button* was = std::exchange(pressed, nullptr);
                    if (at != nullptr && at == was)
                        at->Click();
                }
                break;
            }
            case SDL_KEYDOWN:
                if (e.key.windowID == id)
                    OnKey(e.key);
                break;
            default:
                break;
        }
    }

    // --- frames ---------------------------------------------------------------------

    void Capture() {
        // This has to run after drawing and before SDL_RenderPresent, since the back buffer's
        // content is undefined once it has been presented. Draw keeps to that order. A failed read
        // leaves an empty capture, not the previous one.
        int w = 0, h = 0;
        OutputSize(w, h);
        capture.width = w;
        capture.height = h;
        capture.rgba.resize(static_cast<std::size_t>(w) * h * 4);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, capture.rgba.data(), w * 4) !=
            0) {
            Debug::LogError(std::string("WindowRenderer: cannot read the frame back: ") + SDL_GetError());
            capture = {};
        }
    }

    bool ScreenshotDue() const {
        if (screenshotAt < 0)
            return false;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - created).count() >=
               screenshotAt;
    }

    void WriteScreenshot() {
        Capture();
        if (capture.SavePng(screenshotFile))
            Debug::Log("Screenshot written to " + screenshotFile.string());
        // Cleared even if the file could not be written, so each scheduled screenshot is attempted
        // once.
        screenshotAt = -1;
    }
};

// ---------------------------------------------------------------------------------------

bool WindowRenderer::DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no display.
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

std::shared_ptr<WindowRenderer> WindowRenderer::Create(Options options, std::string* error) {
    const auto fail = [&](std::string why) -> std::shared_ptr<WindowRenderer> {
        Debug::LogWarning("WindowRenderer: no window: " + why);
        if (error != nullptr)
            *error = std::move(why);
        return nullptr;
    };
    if (options.width <= 0 || options.height <= 0) {
        Debug::LogError("WindowRenderer: a window of " + std::to_string(options.width) + " x " +
                        std::to_string(options.height) + " pixels cannot be shown; opening it at 1280 x 720");
        options.width = 1280;
        options.height = 720;
    }
    // SDL keeps the video device of a broken connection (closing it would end the
    // process), so no window can be opened after that.
    if (DisplayLostFlag())
        return fail("the display connection was lost earlier in this process");
    // From here on the state owns whatever gets opened, so each failing return below releases it
    // through the destructor.
    auto state = std::make_unique<State>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(SDL_GetError());
    state->libraries.video = true;
    // Without a display SDL falls back to drivers that show nothing ("offscreen", "dummy"):
    // a window nobody sees is no window, unless SDL_VIDEODRIVER asked for one of them.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr) {
        const std::string name = driver;
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if ((name == "offscreen" || name == "dummy") && (asked == nullptr || name != asked))
            return fail("no display (SDL offers only its \"" + name + "\" video driver)");
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (TTF_Init() != 0)
        return fail(TTF_GetError());
    state->libraries.ttf = true;

    // CPU drawing stays on the CPU: no GL driver behind the window's surface either.
    if (options.software)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_SHOWN | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    state->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
    if (state->window == nullptr)
        return fail(SDL_GetError());
    // If no accelerated renderer can be had, the pointer stays null and the software one is tried
    // next. Create gives up only when that fails too.
    if (!options.software)
        state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_ACCELERATED);
    if (state->renderer == nullptr)
        state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_SOFTWARE);
    if (state->renderer == nullptr)
        return fail(SDL_GetError());
    // SDL draws rectangles and lines without blending by default, which would turn the translucent
    // button shades and placeholders into solid blocks.
    SDL_SetRenderDrawBlendMode(state->renderer, SDL_BLENDMODE_BLEND);

    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the version field is filled in beforehand.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state->window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorExitHandler(info.info.x11.display, OnDisplayLost, nullptr);
    }
    XSetIOErrorHandler(OnIoError);

    state->options = std::move(options);
    // Gives Screen the real output size before the first frame, so layout need not wait for a size
    // event.
    state->SyncScreenSize();
    auto renderer = std::shared_ptr<WindowRenderer>(new WindowRenderer(std::move(state)));
    // The pump holds a weak reference. A shared one would keep the renderer alive for as long as
    // the pump exists, and the pump is removed only by the renderer's destructor.
    std::weak_ptr<WindowRenderer> weak = renderer;
    renderer->_state->pump = FrameLoop::AddPump([weak] {
        if (auto r = weak.lock())
            r->PumpEvents();
    });
    return renderer;
}

WindowRenderer::WindowRenderer(std::unique_ptr<State> state) : _state(std::move(state)) {}

WindowRenderer::~WindowRenderer() {
    FrameLoop::RemovePump(_state->pump);
}

bool WindowRenderer::DisplayLost() const {
    return _state->lost;
}

void WindowRenderer::PumpEvents() {
    State& s = *_state;
    if (s.lost)
        return;
    SDL_Event event;
    // The flag is tested before each poll, because handling an event or polling may be what
    // discovers the loss, and SDL must not be called on the broken connection after that.
    while (!DisplayLostFlag() && SDL_PollEvent(&event) != 0)
        s.Handle(event);
    if (DisplayLostFlag() && !s.lost) {
        // Set before the fallback is made, so a nested call to PumpEvents returns at once and does
        // not create a second one.
        s.lost = true;
        Debug::LogError("WindowRenderer: the display connection was lost; the window is gone");
        if (s.options.fallback) {
            auto fallback = s.options.fallback();
            // A renderer that someone else has installed in the meantime is left in place. Install
            // may drop the engine's reference to this object, but the pump and DrawFrame each hold
            // their own during the call, so it outlives this function.
            if (Installed().get() == this)
                Install(std::move(fallback));
        }
    }
}

void WindowRenderer::Draw(const DrawList& frame) {
    State& s = *_state;
    if (s.lost || DisplayLostFlag()) {
        PumpEvents();  // notices the loss once and installs the fallback
        return;
    }
    ++s.frameNumber;
    int w = 0, h = 0;
    s.OutputSize(w, h);
    if (w <= 0 || h <= 0)
        return;  // minimised
    s.SyncScreenSize();

    // An opaque plain rectangle over the whole window first (a screen's backdrop) is the
    // clear colour: one pass over the pixels instead of two.
    Color bg = s.options.background;
    std::size_t first = 0;
    if (!frame.empty() && s.CoversAsClear(frame.front(), w, h, bg)) {
        first = 1;
    } else {
        // CoversAsClear can change bg before it answers no, so the configured colour is put back.
        bg = s.options.background;
    }
    SDL_SetRenderDrawColor(s.renderer, Channel(bg.r), Channel(bg.g), Channel(bg.b), 255);
    SDL_RenderClear(s.renderer);
    // DrawButtonLook refills the list in drawing order, which Hit and PressCancel depend on to
    // find the topmost button.
    s.targets.clear();
    for (std::size_t i = first; i < frame.size(); ++i) {
        const DrawItem& item = frame[i];
        switch (item.kind) {
            case DrawItem::Kind::Image:
                s.DrawImage(item);
                break;
            case DrawItem::Kind::Text:
                s.DrawText(item);
                break;
            case DrawItem::Kind::Button:
                s.DrawButtonLook(item);
                break;
        }
    }
    // These checks need the new list of targets. A button that this frame no longer shows loses
    // its focus, hover or press here, before the next events arrive.
    if (!s.Alive(s.focused))
        s.focused = nullptr;
    if (!s.Alive(s.hovered))
        s.hovered = nullptr;
    if (!s.Alive(s.pressed))
        s.pressed = nullptr;
    s.ForgetOldTexts();

    if (s.captureNext) {
        s.captureNext = false;
        s.Capture();
    }
    if (s.ScreenshotDue())
        s.WriteScreenshot();
    SDL_RenderPresent(s.renderer);
}

int WindowRenderer::Width() const {
    int w = 0, h = 0;
    _state->OutputSize(w, h);
    return w;
}

int WindowRenderer::Height() const {
    int w = 0, h = 0;
    _state->OutputSize(w, h);
    return h;
}

void WindowRenderer::Resize(int width, int height) {
    if (_state->lost)
        return;
    if (width <= 0 || height <= 0) {
        Debug::LogError("WindowRenderer: cannot resize the window to " + std::to_string(width) + " x " +
                        std::to_string(height) + "; it keeps its size");
        return;
    }
    SDL_SetWindowSize(_state->window, width, height);
    // Updates Screen at once, without waiting for the size event to pass through the pump.
    _state->SyncScreenSize();
}

std::string WindowRenderer::Backend() const {
    SDL_RendererInfo info{};
    if (_state->renderer == nullptr || SDL_GetRendererInfo(_state->renderer, &info) != 0)
        return {};
    return info.name;
}

uint32_t WindowRenderer::WindowId() const {
    return SDL_GetWindowID(_state->window);
}

void WindowRenderer::CaptureNextFrame() {
    // Only sets a flag. The pixels are read by the next Draw that gets as far as painting, and
    // until then LastCapture keeps the earlier picture.
    _state->captureNext = true;
}

const FrameCapture& WindowRenderer::LastCapture() const {
    // The reference points into the renderer's state: the next capture or scheduled screenshot
    // overwrites it, so a picture meant to last has to be copied.
    return _state->capture;
}

void WindowRenderer::ScheduleScreenshot(std::filesystem::path file, double seconds) {
    _state->screenshotFile = std::move(file);
    // The time counts from the window's creation and not from this call: asking for 5 seconds when
    // 8 have passed makes it due in the next frame. Negative values become 0, because below 0
    // means that nothing is scheduled. A second call replaces the first.
    _state->screenshotAt = std::max(0.0, seconds);
}

}  // namespace engine
