// A sprite atlas: named sprites, loaded from a JSON document that lists them, each either
// a rectangle of the atlas texture or another sprite by resource path:
//
//   { "texture": "UI/AtlasSheet",
//     "sprites": [ { "name": "logo", "rect": [0, 0, 128, 64] },
//                  { "name": "bar",  "sprite": "UI/Bar" } ] }
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/resources/Asset.h"
#include "platform/engine/resources/Sprite.h"

namespace engine {

class SpriteAtlas : public Asset {
public:
    /// The kind of every sprite atlas; what `Resources::Load<SpriteAtlas>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::SpriteAtlas;

    /// An atlas named `name` holding `sprites`, in order; names are not checked for uniqueness (`GetSprite`
    /// finds the first).
    SpriteAtlas(std::string name, std::vector<std::shared_ptr<const Sprite>> sprites);
    AssetKind Kind() const override { return StaticKind; }

    /// Builds an atlas from its document, resolving the texture and sprite paths it names.
    /// Entries that do not resolve are skipped with a warning; a document that is not an
    /// object with a "sprites" array gives null (and an error in the engine's log).
    static std::shared_ptr<SpriteAtlas> Parse(std::string name, const nlohmann::ordered_json& document,
                                              const AssetResolver& resolver);

    /// The sprite with that name, or null.
    std::shared_ptr<const Sprite> GetSprite(std::string_view name) const;
    /// Every sprite of the atlas, in document order.
    const std::vector<std::shared_ptr<const Sprite>>& Sprites() const { return _sprites; }

private:
    std::vector<std::shared_ptr<const Sprite>> _sprites;
};

}  // namespace engine
