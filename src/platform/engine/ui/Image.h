// An image element: a sprite drawn in its object's rectangle, tinted by a colour; a filled
// image shows only the part given by its fill amount (0 to 1) along its fill direction.
// Document fields: "sprite" (resource path or {"atlas":, "sprite":}), "color", "type"
// ("Simple" or "Filled"; in the entry's "fields" object, as "type" names the component),
// "fillMethod" ("Horizontal" or "Vertical"), "fillAmount".
//
// Thread affinity: main thread only.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/Sprite.h"

namespace engine {

class Image : public Component {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical };

    const std::shared_ptr<const Sprite>& GetSprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<const Sprite> sprite) { _sprite = std::move(sprite); }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    const std::shared_ptr<Material>& GetMaterial() const { return _material; }
    void SetMaterial(std::shared_ptr<Material> material) { _material = std::move(material); }

    Type GetType() const { return _type; }
    void SetType(Type type) { _type = type; }
    FillMethod GetFillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod method) { _fillMethod = method; }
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
