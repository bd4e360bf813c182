// Base of loaded assets (text assets, textures, sprites, sprite atlases, object templates,
// scene documents, materials) and the resolver through which documents name other assets.
// Assets are shared and immutable once loaded, except materials, whose properties are
// meant to be changed (a change is seen by every holder of that material).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum class AssetKind : int {
    Text,
    Texture,
    Sprite,
    SpriteAtlas,
    ObjectTemplate,
    SceneDocument,
    Material,
};

std::string_view AssetKindName(AssetKind kind);

class Asset {
public:
    virtual ~Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    /// The file name without folder and extension.
    const std::string& Name() const { return _name; }
    /// What kind of asset this is; it matches the concrete class (`T::StaticKind`), so a cast by kind is
    /// safe.
    virtual AssetKind Kind() const = 0;

protected:
    /// An asset named `name` (the file name without folder and extension).
    explicit Asset(std::string name) : _name(std::move(name)) {}

private:
    std::string _name;
};

/// Finds an asset of a kind by resource path (no extension); null when there is none.
/// Documents (templates, scenes, atlases) resolve the assets they name through one; the
/// default is `Resources::Load`, and the asset package system supplies its own.
using AssetResolver = std::function<std::shared_ptr<Asset>(std::string_view path, AssetKind kind)>;

}  // namespace engine
