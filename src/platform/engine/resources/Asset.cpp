/*
 * Maps an asset kind to a fixed word, which callers put into messages; the views point at string
 * literals, so they stay valid for the whole run.
 */
#include "platform/engine/resources/Asset.h"

namespace engine {

std::string_view AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text:
            return "Text";
        case AssetKind::Texture:
            return "Texture";
        case AssetKind::Sprite:
            return "Sprite";
        case AssetKind::SpriteAtlas:
            return "SpriteAtlas";
        case AssetKind::ObjectTemplate:
            return "ObjectTemplate";
        case AssetKind::SceneDocument:
            return "SceneDocument";
        case AssetKind::Material:
            return "Material";
    }
    // Reached only by a value outside the enum, such as one cast from an int.
    return "Unknown";
}

}  // namespace engine
