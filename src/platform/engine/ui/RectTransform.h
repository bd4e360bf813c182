// The rectangle of a UI element, laid out in its parent element's rectangle (the nearest
// ancestor with a RectTransform; the screen for a root element). Anchors are fractions of
// the parent rectangle; the size delta is what the element adds to the anchored span;
// the anchored position moves the pivot from the anchors' reference point.
//
//   width  = parent.width  * (anchorMax.x - anchorMin.x) + sizeDelta.x
//   pivotX = parent.x + parent.width * lerp(anchorMin.x, anchorMax.x, pivot.x) + anchoredPosition.x
//   rect.x = pivotX - pivot.x * width                        (the same for y and height)
//
// Coordinates grow right and up from the screen's bottom-left corner.
// Document fields: "anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta".
//
// Thread affinity: main thread only.
#pragma once

#include "platform/engine/math/Vector.h"
#include "platform/engine/objects/Component.h"

namespace engine {

class RectTransform : public Component {
public:
    /// The lower-left anchor as fractions of the parent rectangle; (0.5, 0.5) by default.
    Vector2 AnchorMin() const { return _anchorMin; }
    /// Sets the lower-left anchor (fractions of the parent rectangle, not clamped).
    void SetAnchorMin(Vector2 v) { _anchorMin = v; }
    /// The upper-right anchor as fractions of the parent rectangle; (0.5, 0.5) by default.
    Vector2 AnchorMax() const { return _anchorMax; }
    /// Sets the upper-right anchor (fractions of the parent rectangle, not clamped).
    void SetAnchorMax(Vector2 v) { _anchorMax = v; }
    /// The point the element is placed and sized around, as fractions of its own rectangle; (0.5, 0.5) by
    /// default.
    Vector2 Pivot() const { return _pivot; }
    /// Sets the pivot (fractions of the element's rectangle).
    void SetPivot(Vector2 v) { _pivot = v; }
    /// The pivot's offset from the anchors' reference point, in UI units.
    Vector2 AnchoredPosition() const { return _anchoredPosition; }
    /// Moves the element: sets the pivot's offset from the anchors' reference point, in UI units.
    void SetAnchoredPosition(Vector2 v) { _anchoredPosition = v; }
    /// What the element adds to the anchored span, in UI units; with equal anchors it is the size. (100, 100)
    /// by default.
    Vector2 SizeDelta() const { return _sizeDelta; }
    /// Sets what the element adds to the anchored span, in UI units.
    void SetSizeDelta(Vector2 v) { _sizeDelta = v; }

    /// The computed rectangle relative to the pivot: (-pivot * size, size).
    Rect GetRect() const;
    /// The computed rectangle in screen coordinates.
    Rect WorldRect() const;
    /// The rectangle this element is laid out in.
    Rect ParentRect() const;

    void Deserialize(const ComponentFields& fields) override;

private:
    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _anchoredPosition{};
    Vector2 _sizeDelta{100, 100};
};

}  // namespace engine
