/*
 * Computes a UI element's rectangle on demand from its anchors, pivot, position and size delta.
 * WorldRect asks ParentRect for the surrounding rectangle, which calls WorldRect on the nearest
 * ancestor that has one, so the calls climb to the root. Nothing is cached: a changed ancestor
 * shows in the next call, and each call costs the whole climb.
 */
#include "platform/engine/ui/RectTransform.h"

#include "platform/engine/app/Screen.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ComponentFields.h"

namespace engine {
namespace {

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// One axis of the layout: the span in the parent and the offset of the pivot.
struct Axis {
    float start, size;
};

// For a parent from 0 to 800, anchors 0.25 and 0.75, pivot 0.5, position 10 and size delta 20, the
// size is 420, the pivot lands at 410 and the start is 200.
Axis Layout(float parentStart, float parentSize, float anchorMin, float anchorMax, float pivot,
            float position, float sizeDelta) {
    const float size = parentSize * (anchorMax - anchorMin) + sizeDelta;
    const float pivotAt = parentStart + parentSize * Lerp(anchorMin, anchorMax, pivot) + position;
    return {pivotAt - pivot * size, size};
}

}  // namespace

Rect RectTransform::ParentRect() const {
    // Ancestors without a RectTransform are passed over.
    for (GameObject* at = GetGameObject() ? GetGameObject()->Parent() : nullptr; at != nullptr;
         at = at->Parent()) {
        if (const auto* rect = at->GetComponent<RectTransform>())
            return rect->WorldRect();
    }
    return {0, 0, Screen::Width(), Screen::Height()};
}

Rect RectTransform::WorldRect() const {
    const Rect parent = ParentRect();
    const Axis x = Layout(parent.x, parent.width, _anchorMin.x, _anchorMax.x, _pivot.x, _anchoredPosition.x,
                          _sizeDelta.x);
    const Axis y = Layout(parent.y, parent.height, _anchorMin.y, _anchorMax.y, _pivot.y, _anchoredPosition.y,
                          _sizeDelta.y);
    return {x.start, y.start, x.size, y.size};
}

// The position drops out here; just the size is taken from the world rectangle.
Rect RectTransform::GetRect() const {
    const Rect world = WorldRect();
    return {-_pivot.x * world.width, -_pivot.y * world.height, world.width, world.height};
}

void RectTransform::Deserialize(const ComponentFields& fields) {
    _anchorMin = fields.Get("anchorMin", _anchorMin);
    _anchorMax = fields.Get("anchorMax", _anchorMax);
    _pivot = fields.Get("pivot", _pivot);
    _anchoredPosition = fields.Get("anchoredPosition", _anchoredPosition);
    _sizeDelta = fields.Get("sizeDelta", _sizeDelta);
}

}  // namespace engine
