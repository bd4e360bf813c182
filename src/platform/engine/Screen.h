// The screen size in UI units: the rectangle that root UI elements are laid out in.
// Headless by default (1280 x 720); a renderer may set it to its own surface.
//
// Thread affinity: main thread only.
#pragma once

namespace engine {

class Screen {
public:
    static float Width();
    static float Height();
    static void SetSize(float width, float height);
};

}  // namespace engine
