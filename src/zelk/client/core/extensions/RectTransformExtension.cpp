/*
 * Reads and writes an element's size delta and anchored position. The single-axis setters read the
 * current pair, replace one component and write the whole pair back, so the other axis keeps its
 * value. Nothing is cached between calls, and a null rectangle is not tested for.
 */
#include "zelk/client/core/extensions/RectTransformExtension.h"

namespace zelk::client {

float RectTransformExtension::GetWidth(const engine::RectTransform* rect) {
    const float x = rect->SizeDelta().x;
    // Only an exact 0 falls back: a delta of 240 gives 240, -20 gives -20, and 0 gives the
    // computed rectangle's width.
    return x != 0 ? x : rect->GetRect().width;
}

float RectTransformExtension::GetHeight(const engine::RectTransform* rect) {
    const float y = rect->SizeDelta().y;
    return y != 0 ? y : rect->GetRect().height;
}

void RectTransformExtension::SetWidth(engine::RectTransform* rect, float width) {
    rect->SetSizeDelta({width, rect->SizeDelta().y});
}

void RectTransformExtension::SetHeight(engine::RectTransform* rect, float height) {
    rect->SetSizeDelta({rect->SizeDelta().x, height});
}

void RectTransformExtension::SetSize(engine::RectTransform* rect, float width, float height) {
    rect->SetSizeDelta({width, height});
}

void RectTransformExtension::SetSize(engine::RectTransform* rect, engine::Vector2 size) {
    rect->SetSizeDelta(size);
}

float RectTransformExtension::GetPositionX(const engine::RectTransform* rect) {
    return rect->AnchoredPosition().x;
}

float RectTransformExtension::GetPositionY(const engine::RectTransform* rect) {
    return rect->AnchoredPosition().y;
}

void RectTransformExtension::SetPosition(engine::RectTransform* rect, float x, float y) {
    rect->SetAnchoredPosition({x, y});
}

void RectTransformExtension::SetPosition(engine::RectTransform* rect, engine::Vector2 pos) {
    rect->SetAnchoredPosition(pos);
}

void RectTransformExtension::SetPositionX(engine::RectTransform* rect, float x) {
    // The engine takes both axes at once: from (10, 5), an x of 30 writes (30, 5).
    rect->SetAnchoredPosition({x, rect->AnchoredPosition().y});
}

void RectTransformExtension::SetPositionY(engine::RectTransform* rect, float y) {
    rect->SetAnchoredPosition({rect->AnchoredPosition().x, y});
}

}  // namespace zelk::client
