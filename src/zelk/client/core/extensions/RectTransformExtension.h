// Size and position shortcuts for a UI element's rectangle: the size delta (what the
// element adds to the span between its anchors) and the anchored position.
//
//   RectTransformExtension::SetWidth(bar, 240.0f);
//   float w = RectTransformExtension::GetWidth(stretched);   // computed width when the delta is 0
//
// Thread affinity: main thread only.
#pragma once

#include "platform/engine/Vector.h"
#include "platform/engine/ui/RectTransform.h"

namespace zelk::client {

class RectTransformExtension {
public:
    /// The size delta's x, or the computed rectangle's width when that is 0 (an element
    /// stretched between its anchors).
    static float GetWidth(const engine::RectTransform* rect);
    /// The same with y and the height.
    static float GetHeight(const engine::RectTransform* rect);
    static void SetWidth(engine::RectTransform* rect, float width);
    static void SetHeight(engine::RectTransform* rect, float height);
    static void SetSize(engine::RectTransform* rect, float width, float height);
    static void SetSize(engine::RectTransform* rect, engine::Vector2 size);

    static float GetPositionX(const engine::RectTransform* rect);
    static float GetPositionY(const engine::RectTransform* rect);
    static void SetPosition(engine::RectTransform* rect, float x, float y);
    static void SetPosition(engine::RectTransform* rect, engine::Vector2 pos);
    static void SetPositionX(engine::RectTransform* rect, float x);
    static void SetPositionY(engine::RectTransform* rect, float y);
};

}  // namespace zelk::client
