// Sets the rendering layer of a scene object and of all its descendants.
//
//   SceneObjectExtension::SetLayer(panel, "UI");
//
// Thread affinity: main thread only.
#pragma once

#include <string_view>

#include "platform/engine/objects/GameObject.h"

namespace zelk::client {

class SceneObjectExtension {
public:
    /// Sets `layer` on `gameObject` and every descendant; `gameObject` must not be null.
    static void SetLayer(engine::GameObject* gameObject, int layer);
    /// With the engine's number for that layer name; an unknown name gives -1, the
    /// engine's number for no layer.
    static void SetLayer(engine::GameObject* gameObject, std::string_view layerName);
};

}  // namespace zelk::client
