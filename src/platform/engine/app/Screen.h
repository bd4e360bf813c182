// The screen size in UI units: the rectangle that root UI elements are laid out in.
// Headless by default (1280 x 720); a renderer may set it to its own surface.
//
// Thread affinity: main thread only.
#pragma once

namespace engine {

class Screen {
public:
    /// The screen width in UI units (1280 until a renderer sets it).
    static float Width();
    /// The screen height in UI units (720 until a renderer sets it).
    static float Height();
    /// Sets the screen size in UI units; root UI elements are laid out in it from then on.
    static void SetSize(float width, float height);
};

}  // namespace engine
