/*
 * Clamps the fill amount, fits the rectangle to the sprite and loads an image from document
 * fields. Loading passes current values as fallbacks and sends the fill amount through the same
 * clamp as callers use.
 */
#include "platform/engine/ui/Image.h"

#include <algorithm>

#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/engine/ui/RectTransform.h"

namespace engine {

void Image::SetFillAmount(float amount) {
    _fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

void Image::SetNativeSize() {
    auto* rect = GetComponent<RectTransform>();
    if (!_sprite || rect == nullptr)
        return;
    // Equal anchors make the anchored span zero, so the size delta alone becomes the size.
    rect->SetAnchorMax(rect->AnchorMin());
    rect->SetSizeDelta(_sprite->Size());
}

void Image::Deserialize(const ComponentFields& fields) {
    if (fields.Has("sprite"))
        _sprite = fields.GetSprite("sprite");
    if (fields.Has("material"))
        _material = fields.GetAsset<Material>("material");
    _color = fields.Get("color", _color);
    const std::string type = fields.GetString("type", _type == Type::Filled ? "Filled" : "Simple");
    // A name other than "Filled" gives Simple, so a misspelt type is not reported.
    _type = type == "Filled" ? Type::Filled : Type::Simple;
    const std::string method =
        fields.GetString("fillMethod", _fillMethod == FillMethod::Vertical ? "Vertical" : "Horizontal");
    _fillMethod = method == "Vertical" ? FillMethod::Vertical : FillMethod::Horizontal;
    SetFillAmount(fields.Get("fillAmount", _fillAmount));
}

}  // namespace engine
