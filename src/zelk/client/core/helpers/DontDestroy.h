// A component that keeps its scene object across scene changes: when it wakes it moves
// the object's root to the scene that survives scene loads and unloads. The engine's
// root object carries one, and frame-driven routines of the framework run on it.
//
// Thread affinity: main thread only.
#pragma once

#include "platform/engine/objects/Component.h"

namespace zelk::client {

class DontDestroy : public engine::Component {
public:
    void Awake() override;
};

}  // namespace zelk::client
