// The resource loader over the asset package system: assets and scenes come from the
// packages' bundles. Every path a caller gives is relative to the asset root
// "Assets/GameRes/", which the loader prepends. Without a package name the asset package
// system's default package is used, except by `UnloadUnusedAssets()`, which always targets
// the package named "DefaultPackage".
//
//   Engine::CreateModule<ResourceManager>(ResourceManager::CreateParam(std::make_shared<BundleResourceLoader>()));
//   auto entry = co_await ResourceManager::Instance()->InstantiateAsync("Prefab/Entry");
//
// Kinds: a manifest asset type names the engine kind ("Text", "ObjectTemplate",
// "SceneDocument", "SpriteAtlas", "Material", "Texture"); every asset also loads as a text
// asset (its bytes), and a texture also as a sprite. Assets that documents name are
// resolved through the same package.
//
// Errors: a missing package, an unknown path or a damaged bundle give a handle whose asset
// is null (scenes: null); nothing throws for bad content. Thread affinity: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/assetpkg/ResourcePackage.h"
#include "zelk/client/resource/IResourceLoader.h"

namespace zelk::client::plugins::assetbundle {

class BundleResourceLoader : public resource::IResourceLoader {
public:
    /// Prepended to every path a caller gives.
    static constexpr const char* AssetRoot = "Assets/GameRes/";

    bool IsAssetExist(const std::string& path) override;
    async::Task<resource::AnyAssetHandle> LoadAssetAsync(std::string path, engine::AssetKind kind) override;
    async::Task<std::shared_ptr<resource::ISceneHandle>> LoadSceneAsync(std::string path,
                                                                        engine::LoadSceneMode loadSceneMode,
                                                                        bool activeOnLoad) override;
    void UnloadUnusedAssets() override;

    bool IsAssetExist(const std::string& packageName, const std::string& path) override;
    async::Task<resource::AnyAssetHandle> LoadAssetAsync(std::string packageName, std::string path,
                                                         engine::AssetKind kind) override;
    async::Task<std::shared_ptr<resource::ISceneHandle>> LoadSceneAsync(std::string packageName,
                                                                        std::string path,
                                                                        engine::LoadSceneMode loadSceneMode,
                                                                        bool activeOnLoad) override;
    void UnloadUnusedAssets(const std::string& packageName) override;

    using resource::IResourceLoader::LoadAssetAsync;

private:
    static bool IsAssetExistIn(const std::shared_ptr<assetpkg::ResourcePackage>& package,
                               const std::string& path);
    static async::Task<resource::AnyAssetHandle> LoadFrom(std::shared_ptr<assetpkg::ResourcePackage> package,
                                                          std::string path, engine::AssetKind kind);
    static async::Task<std::shared_ptr<resource::ISceneHandle>> LoadSceneFrom(
        std::shared_ptr<assetpkg::ResourcePackage> package, std::string path, engine::LoadSceneMode mode,
        bool activeOnLoad);
};

}  // namespace zelk::client::plugins::assetbundle
