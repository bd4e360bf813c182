// The resource loader over the engine's built-in resources folder. Package names are
// ignored. Loads are synchronous and hand back completed tasks; scene loads run over
// frames through the engine.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/scenes/Scene.h"
#include "zelk/client/resource/IResourceLoader.h"

namespace zelk::client::resource {

/// Holds an asset found at construction; `Release` does nothing.
class DefaultAssetHandle : public IAssetHandle<engine::Asset> {
public:
    /// A handle on `asset`, which may be null (nothing was found).
    explicit DefaultAssetHandle(std::shared_ptr<engine::Asset> asset) : _asset(std::move(asset)) {}
    std::shared_ptr<engine::Asset> Asset() const override { return _asset; }
    /// Does nothing: the built-in resources cache decides when an asset is freed.
    void Release() override {}

private:
    std::shared_ptr<engine::Asset> _asset;
};

/// A scene loaded by the engine, kept by its handle number so that a scene unloaded
/// elsewhere reads as gone.
class DefaultSceneHandle : public ISceneHandle {
public:
    /// A handle on the loaded `scene` (not null), loaded in `loadSceneMode`.
    DefaultSceneHandle(engine::Scene* scene, engine::LoadSceneMode loadSceneMode);
    bool Active() override;
    bool IsMainScene() override { return _loadSceneMode == engine::LoadSceneMode::Single; }
    async::Task<bool> UnloadAsync() override;

    /// The scene, or null once it was unloaded.
    engine::Scene* GetScene() const;

private:
    int _scene;
    engine::LoadSceneMode _loadSceneMode;
};

/// The loader used when no asset package system is installed: the engine's built-in resources, every package
/// name ignored.
class DefaultResourceLoader : public IResourceLoader {
public:
    /// Brings the typed forms `LoadAssetAsync<T>(path)` and `LoadAssetAsync<T>(packageName, path)`
    /// into this class beside its overrides.
    using IResourceLoader::LoadAssetAsync;

    /// True when a file exists at `path` under the resources roots (every file loads as a text asset).
    bool IsAssetExist(const std::string& path) override;
    async::Task<AnyAssetHandle> LoadAssetAsync(std::string path, engine::AssetKind kind) override;
    async::Task<std::shared_ptr<ISceneHandle>> LoadSceneAsync(std::string path,
                                                              engine::LoadSceneMode loadSceneMode,
                                                              bool activeOnLoad) override;
    /// Frees the cached built-in resources that nobody holds (`engine::Resources::UnloadUnusedAssets`).
    void UnloadUnusedAssets() override;

    /// As `IsAssetExist(path)`; the package name is ignored.
    bool IsAssetExist(const std::string& packageName, const std::string& path) override;
    /// As `LoadAssetAsync(path, kind)`; the package name is ignored.
    async::Task<AnyAssetHandle> LoadAssetAsync(std::string packageName, std::string path,
                                               engine::AssetKind kind) override;
    /// As `LoadSceneAsync(path, loadSceneMode, activeOnLoad)`; the package name is ignored.
    async::Task<std::shared_ptr<ISceneHandle>> LoadSceneAsync(std::string packageName, std::string path,
                                                              engine::LoadSceneMode loadSceneMode,
                                                              bool activeOnLoad) override;
    /// As `UnloadUnusedAssets()`; the package name is ignored.
    void UnloadUnusedAssets(const std::string& packageName) override;
};

}  // namespace zelk::client::resource
