// Draws the text items of a frame in one font at each item's pixel size, aligned and
// wrapped in its rectangle. Each element's text (by its path) is rendered once into a
// texture and drawn from it until what it shows changes (text, size, wrap width or
// alignment); a text not drawn for more than 120 frames gives its texture back (looked
// for every 120 frames).
//
// The font is a resource path loaded through `Resources`; when it cannot be read the
// first system font found is used, and without any a bar stands for each text (each case
// logged once to the engine's error log).
//
//   window::TextPainter texts(renderer, "Engine/Fonts/NotoSansSC-Subset");
//   texts.BeginFrame();
//   texts.Draw(item, rectInWindowPixels);
//   texts.EndFrame();
//
// Thread affinity: main thread only (the SDL renderer's thread). Needs TTF_Init.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/render/Renderer.h"
#include "platform/engine/render/window/SdlDraw.h"

namespace engine {
class TextAsset;
}

namespace engine::window {

class TextPainter {
public:
    /// Frames a text may go undrawn before its texture is given back.
    static constexpr int64_t kForgetAfterFrames = 120;

    /// Draws with `renderer` (which must outlive this painter) in the font at the resource
    /// path `font`, opened on the first text drawn.
    TextPainter(SDL_Renderer* renderer, std::string font);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    /// Starts a frame (texts drawn from now on count as used in it).
    void BeginFrame() { ++_frame; }
    /// Draws a text item into `box` (window pixels, y down).
    void Draw(const DrawItem& item, const SDL_FRect& box);
    /// Ends a frame: every `kForgetAfterFrames` frames, the texts not drawn for longer
    /// than that are forgotten.
    void EndFrame();

    /// How many element texts are held rendered.
    std::size_t CachedTexts() const { return _texts.size(); }
    /// How many times a text was rendered into a texture (a reused one is not counted).
    int64_t Renders() const { return _renders; }

    /// Lets go of every SDL texture without destroying it (see `ImagePainter::Abandon`).
    void Abandon();

private:
    struct TextImage {
        std::string text;
        int size = 0, wrapWidth = 0;
        Text::Alignment alignment{};
        TexturePtr texture;
        int width = 0, height = 0;
        int64_t usedFrame = 0;
    };

    void OpenFontFile();
    TTF_Font* OpenFont(int size);
    TTF_Font* FontOf(int size);

    SDL_Renderer* _renderer;
    std::string _font;
    // Fonts by pixel size, all opened from one file's bytes.
    std::shared_ptr<const TextAsset> _fontAsset;
    std::vector<uint8_t> _fallbackFontBytes;
    bool _fontChecked = false, _fontMissing = false;
    std::unordered_map<int, TTF_Font*> _fonts;
    std::unordered_map<std::string, TextImage> _texts;  // by the element's path
    int64_t _frame = 0;
    int64_t _renders = 0;
};

}  // namespace engine::window
