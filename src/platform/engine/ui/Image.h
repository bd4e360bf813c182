// An image element: a sprite drawn in its object's rectangle, tinted by a colour; a filled
// image shows only the part given by its fill amount (0 to 1) along its fill direction.
// Document fields: "sprite" (resource path or {"atlas":, "sprite":}), "color", "type"
// ("Simple" or "Filled"; in the entry's "fields" object, as "type" names the component),
// "fillMethod" ("Horizontal" or "Vertical"), "fillAmount".
//
// Thread affinity: main thread only.
#pragma once

#include <memory>

#include "platform/engine/math/Vector.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/Sprite.h"

namespace engine {

class Image : public Component {
public:
    /// Simple draws the whole sprite; Filled draws the part given by the fill amount.
    enum class Type { Simple, Filled };
    /// The direction a Filled image fills along.
    enum class FillMethod { Horizontal, Vertical };

    /// The sprite drawn; null draws only the colour.
    const std::shared_ptr<const Sprite>& GetSprite() const { return _sprite; }
    /// Replaces the sprite (null: none); the rectangle keeps its size (see `SetNativeSize`).
    void SetSprite(std::shared_ptr<const Sprite> sprite) { _sprite = std::move(sprite); }
    /// The tint multiplied with the sprite; white by default.
    Color GetColor() const { return _color; }
    /// Sets the tint.
    void SetColor(Color color) { _color = color; }
    /// The material the image is drawn with; null for the renderer's default.
    const std::shared_ptr<Material>& GetMaterial() const { return _material; }
    /// Sets the material (null: the default); shared, so changes to it show on every holder.
    void SetMaterial(std::shared_ptr<Material> material) { _material = std::move(material); }

    /// Simple (the default) or Filled.
    Type GetType() const { return _type; }
    /// Sets whether the fill amount applies.
    void SetType(Type type) { _type = type; }
    /// The fill direction of a Filled image; Horizontal by default.
    FillMethod GetFillMethod() const { return _fillMethod; }
    /// Sets the fill direction.
    void SetFillMethod(FillMethod method) { _fillMethod = method; }
    /// The shown fraction of a Filled image, 0 to 1 (1 by default).
    float FillAmount() const { return _fillAmount; }
    /// Clamped to [0, 1].
    void SetFillAmount(float amount);

    /// Sizes the object's rectangle to the sprite's pixel size: the anchors collapse to
    /// `AnchorMin` and the size delta becomes the sprite size. Does nothing without a
    /// sprite or a RectTransform.
    void SetNativeSize();

    void Deserialize(const ComponentFields& fields) override;

private:
    std::shared_ptr<const Sprite> _sprite;
    std::shared_ptr<Material> _material;
    Color _color{};
    Type _type = Type::Simple;
    FillMethod _fillMethod = FillMethod::Horizontal;
    float _fillAmount = 1.0f;
};

}  // namespace engine
