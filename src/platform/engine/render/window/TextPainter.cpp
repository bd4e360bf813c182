/*
 * Turns text items into cached textures and copies them to the window. Drawing picks the font for
 * the item's size, settling the font file on first use, then renders the text anew only if the
 * entry under its path is stale, and places and tints the texture. A frame counter stamps the
 * entries drawn, and the end of a frame uses the stamps to drop old ones. Open fonts read from
 * bytes this object holds, so those must not change meanwhile.
 */
#include "platform/engine/render/window/TextPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/engine/app/Debug.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/TextAsset.h"

namespace engine::window {
namespace {

// Fonts tried, in order, when the configured one cannot be read.
constexpr std::array<const char*, 3> kFallbackFonts{
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

// 0 left, 1 centre, 2 right.
int HorizontalPart(Text::Alignment a) {
    // Alignments run row by row in threes: value 5 gives 5 % 3 = 2 (right) and 5 / 3 = 1 (middle).
    return static_cast<int>(a) % 3;
}
// 0 upper, 1 middle, 2 lower.
int VerticalPart(Text::Alignment a) {
    return static_cast<int>(a) / 3;
}

}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, std::string font)
    : _renderer(renderer), _font(std::move(font)) {}

// Fonts are closed here, before the members holding their bytes are destroyed; the textures need
// the renderer still alive.
TextPainter::~TextPainter() {
    _texts.clear();
    for (auto& [size, font] : _fonts)
        TTF_CloseFont(font);
}

// Entries stay with null textures, so clearing them later makes no SDL call.
void TextPainter::Abandon() {
    for (auto& [path, text] : _texts)
        (void)text.texture.release();
}

// Runs once: the flag is set first, so a failure is neither retried nor logged again.
void TextPainter::OpenFontFile() {
    _fontChecked = true;
    _fontAsset = Resources::Load<TextAsset>(_font);
    if (_fontAsset && !_fontAsset->Bytes().empty()) {
        if (TTF_Font* probe = OpenFont(16)) {
            _fonts.emplace(16, probe);
            return;
        }
    }
    // Without the asset, OpenFont reads the fallback bytes instead.
    _fontAsset.reset();
    std::string fallback;
    for (const char* path : kFallbackFonts) {
        if (TTF_Font* font = TTF_OpenFont(path, 16)) {
            TTF_CloseFont(font);
            fallback = path;
            break;
        }
    }
    if (fallback.empty()) {
        _fontMissing = true;
        Debug::LogError("WindowRenderer: cannot read the font \"" + _font +
                        "\" and no system font was found; texts are drawn as bars");
        return;
    }
    Debug::LogError("WindowRenderer: cannot read the font \"" + _font + "\"; using " + fallback);
    SDL_RWops* file = SDL_RWFromFile(fallback.c_str(), "rb");
    const Sint64 size = file ? SDL_RWsize(file) : -1;
    if (size > 0) {
        _fallbackFontBytes.resize(static_cast<std::size_t>(size));
        SDL_RWread(file, _fallbackFontBytes.data(), 1, _fallbackFontBytes.size());
    }
    if (file)
        SDL_RWclose(file);
    if (_fallbackFontBytes.empty())
        _fontMissing = true;
}

TTF_Font* TextPainter::OpenFont(int size) {
    const std::vector<uint8_t>& bytes = _fontAsset ? _fontAsset->Bytes() : _fallbackFontBytes;
    if (bytes.empty())
        return nullptr;
    // SDL_ttf keeps reading from this memory while the font is open; the 1 has it close the stream
    // itself.
    return TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, size);
}

TTF_Font* TextPainter::FontOf(int size) {
    if (!_fontChecked)
        OpenFontFile();
    if (_fontMissing)
        return nullptr;
    // Size 2 shares the font of size 4, and 300 that of 256.
    size = std::clamp(size, 4, 256);
    if (auto it = _fonts.find(size); it != _fonts.end())
        return it->second;
    TTF_Font* font = OpenFont(size);
    if (font != nullptr)
        _fonts.emplace(size, font);
    return font;
}

void TextPainter::Draw(const DrawItem& item, const SDL_FRect& box) {
    // Items skipped here do not refresh usedFrame, so a text faded to nothing ages out of the
    // cache.
    if (item.text.empty() || item.color.a <= 0)
        return;
    if (box.w <= 0 || box.h <= 0)
        return;
    TTF_Font* font = FontOf(item.fontSize);
    if (font == nullptr) {
        // Without a font, a bar stands for the text's first line.
        const float h = std::min(box.h, static_cast<float>(item.fontSize));
        FillRect(_renderer,
                 {box.x, box.y, std::min(box.w, h * 0.5f * static_cast<float>(item.text.size())), h},
                 {item.color.r, item.color.g, item.color.b, item.color.a * 0.5f});
        return;
    }
    // 0 breaks lines only at newlines, so a wrapped box narrower than one pixel is raised to 1 to
    // keep wrapping on.
    const int wrapWidth = item.wrap ? std::max(1, static_cast<int>(box.w)) : 0;
    auto it = _texts.find(item.path);
    if (it == _texts.end())
        it = _texts.emplace(item.path, TextImage{}).first;
    TextImage& t = it->second;
    t.usedFrame = _frame;
    // Colour is not compared: glyphs are rendered white and tinted on each draw, so a fade reuses
    // the texture.
    if (!t.texture || t.text != item.text || t.size != item.fontSize || t.wrapWidth != wrapWidth ||
        t.alignment != item.alignment) {
        static constexpr std::array<int, 3> kAlign{TTF_WRAPPED_ALIGN_LEFT, TTF_WRAPPED_ALIGN_CENTER,
                                                   TTF_WRAPPED_ALIGN_RIGHT};
        TTF_SetFontWrappedAlign(font, kAlign[HorizontalPart(item.alignment)]);
        SurfacePtr surface(TTF_RenderUTF8_Blended_Wrapped(
            font, item.text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapWidth)));
        t.texture.reset(surface ? SDL_CreateTextureFromSurface(_renderer, surface.get()) : nullptr);
        ++_renders;
        t.text.assign(item.text);
        t.size = item.fontSize;
        t.wrapWidth = wrapWidth;
        t.alignment = item.alignment;
        if (!t.texture)
            return;
        t.width = surface->w;
        t.height = surface->h;
        SDL_SetTextureBlendMode(t.texture.get(), SDL_BLENDMODE_BLEND);
    }
    const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
    // A text 80 wide in a box 200 wide starts 0, 60 or 120 pixels in; a wider text overhangs the
    // box.
    const float x = box.x + (box.w - w) * static_cast<float>(HorizontalPart(item.alignment)) / 2.0f;
    const float y = box.y + (box.h - h) * static_cast<float>(VerticalPart(item.alignment)) / 2.0f;
    SDL_SetTextureColorMod(t.texture.get(), Channel(item.color.r), Channel(item.color.g),
                           Channel(item.color.b));
    SDL_SetTextureAlphaMod(t.texture.get(), Channel(item.color.a));
    const SDL_FRect dest{std::round(x), std::round(y), w, h};
    SDL_RenderCopyF(_renderer, t.texture.get(), nullptr, &dest);
}

void TextPainter::EndFrame() {
    // At frame 240 a text last drawn in frame 119 goes (121 > 120), while one from frame 120 stays
    // until the sweep at 360.
    if (_frame % kForgetAfterFrames != 0)
        return;
    std::erase_if(_texts,
                  [&](const auto& entry) { return _frame - entry.second.usedFrame > kForgetAfterFrames; });
}

}  // namespace engine::window
