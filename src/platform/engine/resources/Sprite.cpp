/*
 * Builds sprites as a shared texture plus a rectangle of it, with a shortcut that covers the whole
 * texture.
 */
#include "platform/engine/resources/Sprite.h"

namespace engine {

Sprite::Sprite(std::string name, std::shared_ptr<const Texture> texture, Rect rect)
    : Asset(std::move(name)), _texture(std::move(texture)), _rect(rect) {}

std::shared_ptr<Sprite> Sprite::OfTexture(std::shared_ptr<const Texture> texture) {
    if (!texture)
        return nullptr;
    const Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    // Copied out before the texture pointer is moved into the new sprite.
    std::string name = texture->Name();
    return std::make_shared<Sprite>(std::move(name), std::move(texture), whole);
}

}  // namespace engine
