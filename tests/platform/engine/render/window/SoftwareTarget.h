// An SDL renderer drawing into a surface in memory: the window renderer's parts under
// test without a display.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <gtest/gtest.h>

namespace engine::window::testing {

// Owns the surface and the renderer that draws into it, and holds one TTF initialisation for its
// lifetime. A failed set-up is reported as a test failure, not thrown.
struct SoftwareTarget {
    SoftwareTarget(int width, int height) {
        ttf = TTF_Init() == 0;
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        EXPECT_NE(renderer, nullptr) << SDL_GetError();
        if (renderer != nullptr)
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
    // The renderer goes before the surface it draws into, and TTF_Quit runs only to balance a
    // TTF_Init that succeeded.
    ~SoftwareTarget() {
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (surface != nullptr)
            SDL_FreeSurface(surface);
        if (ttf)
            TTF_Quit();
    }
    // A copy would destroy the same renderer and surface twice.
    SoftwareTarget(const SoftwareTarget&) = delete;
    SoftwareTarget& operator=(const SoftwareTarget&) = delete;

    void Clear() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool ttf = false;
};

}  // namespace engine::window::testing
