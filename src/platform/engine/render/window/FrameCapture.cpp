/*
 * Looks up single pixels of a captured frame and writes the whole of it as a PNG, both relying on
 * rgba holding width * height * 4 bytes without row padding.
 */
#include "platform/engine/render/window/FrameCapture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/engine/Debug.h"
#include "platform/engine/render/window/SdlDraw.h"

namespace engine {

Color FrameCapture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0, 1};
    const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool FrameCapture::SavePng(const std::filesystem::path& file) const {
    if (Empty()) {
        Debug::LogError("Screenshot: nothing was captured to write to " + file.string());
        return false;
    }
    // The surface borrows the vector's memory instead of copying it, so the pixels must stay put
    // until it is gone; the const_cast only meets SDL's signature.
    window::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width,
                                                                  height, 32, width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface || IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        Debug::LogError("Screenshot: cannot write " + file.string() + ": " + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
