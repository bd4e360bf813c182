// The module through which game code loads assets and scenes. It forwards to one
// pluggable IResourceLoader chosen at creation (the built-in resources loader when none is
// given); every operation exists without and with a package name.
//
//   Engine::CreateModule<ResourceManager>(ResourceManager::CreateParam{bundleLoader});
//   auto text = co_await ResourceManager::Instance()->LoadAssetAsync<engine::TextAsset>("Config/Tips");
//   engine::GameObject* entry = co_await ResourceManager::Instance()->InstantiateAsync("Prefab/Entry");
//
// `LoadAssetAsync` releases the loader's handle before it yields the asset;
// `LoadAssetAsyncWithHandle` leaves the release to the caller. Loader errors reach the
// caller unchanged: nothing is caught or logged here.
//
// Thread affinity: main thread only.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "async/Task.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/SpriteAtlas.h"
#include "platform/engine/scenes/Scene.h"
#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"
#include "zelk/client/resource/IResourceLoader.h"

namespace zelk::client::resource {

class ResourceManager : public ModuleSingleton<ResourceManager>, public IModule {
public:
    /// The module's creation parameter: the loader to forward to.
    class CreateParam {
    public:
        CreateParam();
        /// Uses `loader`; null means a new DefaultResourceLoader.
        explicit CreateParam(std::shared_ptr<IResourceLoader> loader) : ResourceLoader(std::move(loader)) {}
        /// The loader; null means a new DefaultResourceLoader.
        std::shared_ptr<IResourceLoader> ResourceLoader;
    };

    /// Takes an empty any (defaults) or a `CreateParam`; a null loader becomes a new
    /// DefaultResourceLoader. ArgumentException for a parameter of another type.
    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override {}
    void OnDestroy() override {}

    /// The loader in use; valid from OnCreate on.
    IResourceLoader& Loader() const { return *_resourceLoader; }

    /// True when the loader has an asset at `path`.
    bool IsAssetExist(const std::string& path) { return _resourceLoader->IsAssetExist(path); }
    /// True when the loader's package `packageName` has an asset at `path`.
    bool IsAssetExist(const std::string& packageName, const std::string& path) {
        return _resourceLoader->IsAssetExist(packageName, path);
    }

    /// The asset of type T at `path` with its handle; the caller calls `Release` when done. The handle's
    /// asset is null when nothing was found.
    template <class T>
    async::Task<std::shared_ptr<IAssetHandle<T>>> LoadAssetAsyncWithHandle(std::string path) {
        return _resourceLoader->LoadAssetAsync<T>(std::move(path));
    }
    /// As `LoadAssetAsyncWithHandle<T>(path)`, in package `packageName`.
    template <class T>
    async::Task<std::shared_ptr<IAssetHandle<T>>> LoadAssetAsyncWithHandle(std::string packageName,
                                                                           std::string path) {
        return _resourceLoader->LoadAssetAsync<T>(std::move(packageName), std::move(path));
    }

    /// The asset of type T at `path`, or null; the loader's handle is released before the task completes.
    template <class T>
    async::Task<std::shared_ptr<T>> LoadAssetAsync(std::string path) {
        std::shared_ptr<IAssetHandle<T>> handle =
            co_await _resourceLoader->LoadAssetAsync<T>(std::move(path));
        co_return TakeAsset(handle);
    }
    /// As `LoadAssetAsync<T>(path)`, in package `packageName`.
    template <class T>
    async::Task<std::shared_ptr<T>> LoadAssetAsync(std::string packageName, std::string path) {
        std::shared_ptr<IAssetHandle<T>> handle =
            co_await _resourceLoader->LoadAssetAsync<T>(std::move(packageName), std::move(path));
        co_return TakeAsset(handle);
    }

    /// Loads the scene at `path` in `loadSceneMode`, making it active when `activeOnLoad`; null when the
    /// scene is unknown or fails to load.
    async::Task<std::shared_ptr<ISceneHandle>> LoadSceneAsync(std::string path,
                                                              engine::LoadSceneMode loadSceneMode,
                                                              bool activeOnLoad) {
        return _resourceLoader->LoadSceneAsync(std::move(path), loadSceneMode, activeOnLoad);
    }
    /// As `LoadSceneAsync(path, loadSceneMode, activeOnLoad)`, in package `packageName`.
    async::Task<std::shared_ptr<ISceneHandle>> LoadSceneAsync(std::string packageName, std::string path,
                                                              engine::LoadSceneMode loadSceneMode,
                                                              bool activeOnLoad) {
        return _resourceLoader->LoadSceneAsync(std::move(packageName), std::move(path), loadSceneMode,
                                               activeOnLoad);
    }

    /// The sprite named `spriteName` of the atlas at `path`; null when either is missing.
    async::Task<std::shared_ptr<const engine::Sprite>> LoadSpriteFromAtlas(std::string path,
                                                                           std::string spriteName);
    /// As `LoadSpriteFromAtlas(path, spriteName)`, in package `packageName`.
    async::Task<std::shared_ptr<const engine::Sprite>> LoadSpriteFromAtlas(std::string packageName,
                                                                           std::string path,
                                                                           std::string spriteName);

    /// A new copy of the object template at `path` in the active scene; null when there
    /// is no such template.
    async::Task<engine::GameObject*> InstantiateAsync(std::string path);
    /// As `InstantiateAsync(path)`, in package `packageName`.
    async::Task<engine::GameObject*> InstantiateAsync(std::string packageName, std::string path);

    /// Asks the loader to free the assets that nobody holds.
    void UnloadUnusedAssets() { _resourceLoader->UnloadUnusedAssets(); }
    /// Asks the loader to free the unused assets of package `packageName`.
    void UnloadUnusedAssets(const std::string& packageName) {
        _resourceLoader->UnloadUnusedAssets(packageName);
    }

private:
    template <class T>
    static std::shared_ptr<T> TakeAsset(const std::shared_ptr<IAssetHandle<T>>& handle) {
        std::shared_ptr<T> asset = handle->Asset();
        handle->Release();
        return asset;
    }

    std::shared_ptr<IResourceLoader> _resourceLoader;
};

}  // namespace zelk::client::resource
