// Size and position shortcuts for a UI element's rectangle: the size delta (what the
// element adds to the span between its anchors) and the anchored position.
//
//   RectTransformExtension::SetWidth(bar, 240.0f);
//   float w = RectTransformExtension::GetWidth(stretched);   // computed width when the delta is 0
//
// Thread affinity: main thread only.
#pragma once

#include "platform/engine/math/Vector.h"
#include "platform/engine/ui/RectTransform.h"

namespace zelk::client {

class RectTransformExtension {
public:
    /// The size delta's x, or the computed rectangle's width when that is 0 (an element
    /// stretched between its anchors).
    static float GetWidth(const engine::RectTransform* rect);
    /// The same with y and the height.
    static float GetHeight(const engine::RectTransform* rect);
    /// Sets the size delta's x to `width`, keeping y. `rect` must not be null (for every member).
    static void SetWidth(engine::RectTransform* rect, float width);
    /// Sets the size delta's y to `height`, keeping x.
    static void SetHeight(engine::RectTransform* rect, float height);
    /// Sets the size delta to (`width`, `height`).
    static void SetSize(engine::RectTransform* rect, float width, float height);
    /// Sets the size delta to `size`.
    static void SetSize(engine::RectTransform* rect, engine::Vector2 size);

    /// The anchored position's x, in UI units.
    static float GetPositionX(const engine::RectTransform* rect);
    /// The anchored position's y, in UI units.
    static float GetPositionY(const engine::RectTransform* rect);
    /// Sets the anchored position to (`x`, `y`).
    static void SetPosition(engine::RectTransform* rect, float x, float y);
    /// Sets the anchored position to `pos`.
    static void SetPosition(engine::RectTransform* rect, engine::Vector2 pos);
    /// Sets the anchored position's x, keeping y.
    static void SetPositionX(engine::RectTransform* rect, float x);
    /// Sets the anchored position's y, keeping x.
    static void SetPositionY(engine::RectTransform* rect, float y);
};

}  // namespace zelk::client
