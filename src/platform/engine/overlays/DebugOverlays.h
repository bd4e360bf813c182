// The two debug overlays as built-in templates of the engine's resources folder: the log
// console ("Engine/DebugConsole") and the frame-rate counter ("Engine/FpsCounter").
// Their component types (and the UI element types) are registered in `ComponentRegistry`
// when the engine library loads.
//
//   engine::DebugOverlays::Show();        // debug runs only
//
// Thread affinity: main thread only.
#pragma once

#include <vector>

namespace engine {

class GameObject;

class DebugOverlays {
public:
    /// Instantiates both templates as roots of the active scene, kept across scene
    /// changes; returns the objects made (a template that is missing is logged and skipped).
    static std::vector<GameObject*> Show();
    /// Registers "RectTransform", "Image", "Text", "Button", "DebugConsole" and
    /// "FpsCounter" in `ComponentRegistry` (again, if a test replaced them).
    static void RegisterComponents();
};

}  // namespace engine
