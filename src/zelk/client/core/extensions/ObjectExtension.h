// The engine's null test for its objects: null or already destroyed.
//
//   if (ObjectExtension::IsDestroyed(_panel)) return;   // _panel: engine::Weak<GameObject>
//
// Thread affinity: main thread only. A raw pointer is only safe to test during the frame
// in which it was obtained (destroyed objects are freed when the frame ends); keep an
// `engine::Weak` across frames.
#pragma once

#include "platform/engine/objects/Object.h"

namespace zelk::client {

class ObjectExtension {
public:
    /// True for null or an object already destroyed; only valid during the frame in which `obj` was obtained.
    static bool IsDestroyed(const engine::Object* obj) { return obj == nullptr || obj->IsDestroyed(); }
    /// True for an empty handle or one whose object was destroyed; safe across frames.
    template <class T>
    static bool IsDestroyed(const engine::Weak<T>& obj) {
        return obj.Get() == nullptr;
    }
};

}  // namespace zelk::client
