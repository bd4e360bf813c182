// The pluggable loader behind ResourceManager: assets and scenes by path, with and
// without a package name (only loaders with packages use it). Asset types are the
// engine's asset classes (`engine::TextAsset`, `engine::ObjectTemplate`, ...); the typed
// `LoadAssetAsync<T>` wraps the loader's untyped operation.
//
// Thread affinity: main thread only; completions arrive on the main thread.
#pragma once

#include <memory>
#include <string>

#include "async/Task.h"
#include "platform/engine/resources/Asset.h"
#include "platform/engine/scenes/Scene.h"
#include "zelk/client/resource/IAssetHandle.h"
#include "zelk/client/resource/ISceneHandle.h"

namespace zelk::client::resource {

class IResourceLoader {
public:
    virtual ~IResourceLoader() = default;

    /// True when an asset exists at `path` (resource path without extension), of any kind.
    virtual bool IsAssetExist(const std::string& path) = 0;
    /// A handle whatever the outcome (its asset is null when nothing was found).
    virtual async::Task<AnyAssetHandle> LoadAssetAsync(std::string path, engine::AssetKind kind) = 0;
    /// Null when the scene is unknown.
    virtual async::Task<std::shared_ptr<ISceneHandle>> LoadSceneAsync(std::string path,
                                                                      engine::LoadSceneMode loadSceneMode,
                                                                      bool activeOnLoad) = 0;
    /// Frees the loaded assets that nobody holds any more.
    virtual void UnloadUnusedAssets() = 0;

    /// True when package `packageName` has an asset at `path`.
    virtual bool IsAssetExist(const std::string& packageName, const std::string& path) = 0;
    /// The asset of `kind` at `path` in package `packageName`; a handle whatever the outcome.
    virtual async::Task<AnyAssetHandle> LoadAssetAsync(std::string packageName, std::string path,
                                                       engine::AssetKind kind) = 0;
    /// Loads the scene at `path` in package `packageName` in `loadSceneMode`, making it the active scene when
    /// `activeOnLoad`; null when the scene is unknown or fails to load.
    virtual async::Task<std::shared_ptr<ISceneHandle>> LoadSceneAsync(std::string packageName,
                                                                      std::string path,
                                                                      engine::LoadSceneMode loadSceneMode,
                                                                      bool activeOnLoad) = 0;
    /// Frees the loaded assets of package `packageName` that nobody holds any more.
    virtual void UnloadUnusedAssets(const std::string& packageName) = 0;

    /// The asset of type T at `path`: a typed handle whatever the outcome, whose asset is null when nothing
    /// of that kind was found.
    template <class T>
    async::Task<std::shared_ptr<IAssetHandle<T>>> LoadAssetAsync(std::string path) {
        AnyAssetHandle handle = co_await LoadAssetAsync(std::move(path), T::StaticKind);
        co_return std::make_shared<TypedAssetHandle<T>>(std::move(handle));
    }
    /// As `LoadAssetAsync<T>(path)`, in package `packageName`.
    template <class T>
    async::Task<std::shared_ptr<IAssetHandle<T>>> LoadAssetAsync(std::string packageName, std::string path) {
        AnyAssetHandle handle =
            co_await LoadAssetAsync(std::move(packageName), std::move(path), T::StaticKind);
        co_return std::make_shared<TypedAssetHandle<T>>(std::move(handle));
    }
};

}  // namespace zelk::client::resource
