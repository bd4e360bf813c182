// Built-in resources: files under the resources roots, loaded by their path without
// extension ("Config/Globalization" finds "Config/Globalization.csv"). The extension picks
// the asset kind:
//   .template -> ObjectTemplate   .scene -> SceneDocument   .atlas -> SpriteAtlas
//   .material -> Material         .png .jpg .jpeg -> Texture and Sprite
//   any file  -> TextAsset (its bytes and text)
// Roots are searched in order: `Application::ResourcesPath()`, then
// `Application::EngineResourcesPath()`. A missing path, or one that leaves the roots
// ("..", absolute), gives null without an error. Loaded assets are cached: loading the
// same path and kind again returns the same object until `UnloadUnusedAssets` drops it.
//
//   auto text = engine::Resources::Load<engine::TextAsset>("ProjectConfig");
//   if (text) Parse(text->Text());
//
// Thread affinity: every member may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/resources/Asset.h"

namespace engine {

class Resources {
public:
    /// The asset of type `T` at `path` (no extension), cached; null when there is none of that kind.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(Load(path, T::StaticKind));
    }
    /// The asset of `kind` at `path` (no extension), from the first root that has it, cached.
    /// Null when no root has it, the path leaves the roots, or the file cannot be read or
    /// parsed (a malformed document says why in the engine's log).
    static std::shared_ptr<Asset> Load(std::string_view path, AssetKind kind);
    /// True when some root has a file at `path` with an extension of `kind` (any file for
    /// Text); false for a path that leaves the roots. The file is not read.
    static bool Exists(std::string_view path, AssetKind kind);

    /// Drops cached assets nobody else holds; returns how many were dropped.
    static std::size_t UnloadUnusedAssets();

    /// The roots in search order.
    static std::vector<std::filesystem::path> Roots();

    /// The resolver that documents use by default: `Load`.
    static AssetResolver DefaultResolver();
};

}  // namespace engine
