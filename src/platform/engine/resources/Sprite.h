// A sprite: a rectangle of a texture (the whole texture for a loose image file), in pixels.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/math/Vector.h"
#include "platform/engine/resources/Asset.h"
#include "platform/engine/resources/Texture.h"

namespace engine {

class Sprite : public Asset {
public:
    /// The kind of every sprite; what `Resources::Load<Sprite>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::Sprite;

    /// A sprite named `name` showing `rect` (pixels) of `texture`; the rectangle is not checked against the
    /// texture.
    Sprite(std::string name, std::shared_ptr<const Texture> texture, Rect rect);
    AssetKind Kind() const override { return StaticKind; }

    /// The whole texture as one sprite named after it.
    static std::shared_ptr<Sprite> OfTexture(std::shared_ptr<const Texture> texture);

    /// The texture the sprite cuts from; may be null for a sprite made without one.
    const std::shared_ptr<const Texture>& GetTexture() const { return _texture; }
    /// The sprite's rectangle of the texture, in pixels.
    Rect GetRect() const { return _rect; }
    /// The native size: the rectangle's width and height.
    Vector2 Size() const { return {_rect.width, _rect.height}; }

private:
    std::shared_ptr<const Texture> _texture;
    Rect _rect;
};

}  // namespace engine
