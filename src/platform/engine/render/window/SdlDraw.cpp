/*
 * Draws plain shapes in the renderer's current blend mode. The outline is four fills that do not
 * overlap, so a translucent colour stays even at the corners.
 */
#include "platform/engine/render/window/SdlDraw.h"

namespace engine::window {

void FillRect(SDL_Renderer* renderer, const SDL_FRect& rect, Color color) {
    SDL_SetRenderDrawColor(renderer, Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a));
    SDL_RenderFillRectF(renderer, &rect);
}

void OutlineRect(SDL_Renderer* renderer, const SDL_FRect& rect, Color color, float thickness) {
    // A 10 x 3 rectangle with thickness 2 gets t = 1.5: opposite edges meet without crossing.
    const float t = std::min({thickness, rect.w / 2, rect.h / 2});
    FillRect(renderer, {rect.x, rect.y, rect.w, t}, color);
    FillRect(renderer, {rect.x, rect.y + rect.h - t, rect.w, t}, color);
    FillRect(renderer, {rect.x, rect.y + t, t, rect.h - 2 * t}, color);
    FillRect(renderer, {rect.x + rect.w - t, rect.y + t, t, rect.h - 2 * t}, color);
}

}  // namespace engine::window
