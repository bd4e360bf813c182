/*
 * Turns a resource path into an engine asset or a scene in two steps: the package reads the
 * entry's bytes, then MakeAsset builds the object from the requested kind and the manifest type.
 * The public load and query overloads differ only in how they find the package, then pass on to
 * IsAssetExistIn, LoadFrom or LoadSceneFrom. Documents are parsed with a resolver that loads the
 * assets they name and calls MakeAsset again, so one load can recurse through a chain of
 * references. On success the package's load handle moves into the returned handle.
 */
#include "zelk/plugins/assetbundle/BundleResourceLoader.h"

#include <nlohmann/json.hpp>

#include "platform/assetpkg/AssetSystem.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/SceneDocument.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/SpriteAtlas.h"
#include "platform/engine/resources/TextAsset.h"
#include "platform/engine/resources/Texture.h"
#include "zelk/plugins/assetbundle/BundleAssetHandle.h"
#include "zelk/plugins/assetbundle/BundleSceneHandle.h"

namespace zelk::client::plugins::assetbundle {
namespace {

namespace fs = std::filesystem;
using assetpkg::ResourcePackage;

// Null before the asset system is initialized as well as for an unknown name, so callers have a
// single "no package" case to handle.
std::shared_ptr<ResourcePackage> PackageNamed(const std::string& name) {
    return assetpkg::AssetSystem::IsInitialized() ? assetpkg::AssetSystem::TryGetPackage(name) : nullptr;
}
std::shared_ptr<ResourcePackage> DefaultPackage() {
    return assetpkg::AssetSystem::IsInitialized() ? assetpkg::AssetSystem::GetDefaultPackage() : nullptr;
}

// Drops the folders but keeps any extension: "Assets/GameRes/UI/Icon.png" gives "Icon.png".
std::string NameOf(const std::string& assetPath) {
    return fs::path(assetPath).filename().string();
}

// Declared ahead because ResolverOf and MakeAsset call each other.
std::shared_ptr<engine::Asset> MakeAsset(const std::shared_ptr<ResourcePackage>& package,
                                         const assetpkg::AssetHandle& handle, engine::AssetKind kind);

// Documents name other assets by resource path; they come from the same package.
engine::AssetResolver ResolverOf(const std::shared_ptr<ResourcePackage>& package) {
    // The weak reference keeps a resolver that outlives the parse from holding the package alive;
    // once the package is gone, every lookup gives null.
    return [weak = std::weak_ptr<ResourcePackage>(package)](
               std::string_view path, engine::AssetKind kind) -> std::shared_ptr<engine::Asset> {
        auto package = weak.lock();
        if (!package)
            return nullptr;
        auto task = package->LoadAssetAsync(BundleResourceLoader::AssetRoot + std::string(path));
        auto handle = task.Get();  // bundle reads complete at once
        auto asset = handle->IsValid() ? MakeAsset(package, *handle, kind) : nullptr;
        // Released only after MakeAsset has run, since the bytes it reads belong to the handle.
        // Unlike LoadFrom, no handle is passed on here, so the release has to happen on the spot.
        handle->Release();
        return asset;
    };
}

std::optional<nlohmann::ordered_json> Json(const std::vector<uint8_t>& bytes) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which
    // becomes nullopt below. The ordered variant keeps object keys in file order.
    auto json = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// A texture keeps its encoded image in memory, as read from the bundle: nothing is copied
// out of the package cache, so nothing outlives the version that holds it.
std::shared_ptr<engine::Texture> TextureOf(const std::string& name, const std::vector<uint8_t>& bytes) {
    return engine::Texture::FromBytes(name, bytes);
}

// The kind is what the caller asks for, the type what the manifest says the entry is. A mismatch
// gives null before any parsing: asking for a Material from a "Texture" entry never reaches the
// JSON step. Text is the one kind that skips the type check.
std::shared_ptr<engine::Asset> MakeAsset(const std::shared_ptr<ResourcePackage>& package,
                                         const assetpkg::AssetHandle& handle, engine::AssetKind kind) {
    const auto& info = handle.GetAssetInfo();
    const auto& bytes = handle.Bytes();
    const std::string name = NameOf(info.AssetPath);
    const std::string& type = info.AssetType;
    switch (kind) {
        case engine::AssetKind::Text:
            return std::make_shared<engine::TextAsset>(name, bytes);
        case engine::AssetKind::ObjectTemplate:
            if (type != "ObjectTemplate")
                return nullptr;
            return engine::ObjectTemplate::Parse(
                name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                ResolverOf(package));
        case engine::AssetKind::SceneDocument:
            if (type != "SceneDocument")
                return nullptr;
            return engine::SceneDocument::Parse(
                name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                ResolverOf(package));
        case engine::AssetKind::SpriteAtlas: {
            if (type != "SpriteAtlas")
                return nullptr;
            auto json = Json(bytes);
            return json ? engine::SpriteAtlas::Parse(name, *json, ResolverOf(package)) : nullptr;
        }
        case engine::AssetKind::Material: {
            if (type != "Material")
                return nullptr;
            auto json = Json(bytes);
            return json ? engine::Material::Parse(name, *json, ResolverOf(package)) : nullptr;
        }
        case engine::AssetKind::Texture:
            return type == "Texture" ? TextureOf(name, bytes) : nullptr;
        case engine::AssetKind::Sprite: {
            // A sprite has no manifest type of its own here; it is built around a texture, hence
            // the check for "Texture".
            if (type != "Texture")
                return nullptr;
            auto texture = TextureOf(name, bytes);
            return texture ? engine::Sprite::OfTexture(texture) : nullptr;
        }
    }
    return nullptr;
}

// Completes when a suspended load has built its scene (progress 0.9) or finished.
async::Task<bool> WaitUntilLoaded(std::shared_ptr<engine::SceneOperation> operation) {
    if (operation->IsDone())
        co_return !operation->Failed();
    async::Promise<bool> loaded;
    // Shared between this coroutine and the pump, because the id is known only after AddPump
    // returns. Zero means "not stored yet" or "already fired", and the pump does nothing in both
    // states.
    auto pumpId = std::make_shared<int>(0);
    *pumpId = engine::FrameLoop::AddPump([operation, loaded, pumpId] {
        if (*pumpId == 0 || !(operation->IsDone() || operation->Progress() >= 0.9f))
            return;
        // Removal is posted rather than done here, inside the pump's own call. The id is copied
        // into the posted lambda before the next line zeroes it; the zero stops a further pump run
        // from completing the promise again.
        engine::FrameLoop::MainDispatcher().Post([id = *pumpId] { engine::FrameLoop::RemovePump(id); });
        *pumpId = 0;
        loaded.TrySetResult(!operation->Failed());
    });
    co_return co_await loaded.GetTask();
}

}  // namespace

bool BundleResourceLoader::IsAssetExistIn(const std::shared_ptr<ResourcePackage>& package,
                                          const std::string& path) {
    // An unknown path shows as an asset info with an empty AssetPath. "Prefab/Entry" is looked up
    // as "Assets/GameRes/Prefab/Entry".
    return package && !package->GetAssetInfo(AssetRoot + path).AssetPath.empty();
}

// Package and path are taken by value so that the coroutine owns them across its suspension.
async::Task<resource::AnyAssetHandle> BundleResourceLoader::LoadFrom(std::shared_ptr<ResourcePackage> package,
                                                                     std::string path,
                                                                     engine::AssetKind kind) {
    if (!package)
        co_return std::make_shared<BundleAssetHandle>(nullptr, nullptr);
    auto handle = co_await package->LoadAssetAsync(AssetRoot + path);
    auto asset = handle->IsValid() ? MakeAsset(package, *handle, kind) : nullptr;
    // An invalid handle is still wrapped, with a null asset, so the caller can call Release the
    // same way after success and failure.
    co_return std::make_shared<BundleAssetHandle>(std::move(handle), std::move(asset));
}

async::Task<std::shared_ptr<resource::ISceneHandle>> BundleResourceLoader::LoadSceneFrom(
    std::shared_ptr<ResourcePackage> package, std::string path, engine::LoadSceneMode mode,
    bool activeOnLoad) {
    if (!package)
        co_return nullptr;
    auto handle = co_await package->LoadAssetAsync(AssetRoot + path);
    if (!handle->IsValid())
        co_return nullptr;
    // The static cast holds because MakeAsset, for this kind, returns either a parsed
    // SceneDocument or null.
    auto document = std::static_pointer_cast<engine::SceneDocument>(
        MakeAsset(package, *handle, engine::AssetKind::SceneDocument));
    if (!document) {
        handle->Release();
        co_return nullptr;
    }
    // From the parse onwards the load handle is valid and owned here, so each failing exit below
    // releases it before returning null.
    auto operation = engine::SceneManager::LoadSceneAsync(document, mode);
    if (!operation) {
        handle->Release();
        co_return nullptr;
    }
    // (Load priority 100 is what the desktop engine does anyway: loads run between frames.)
    operation->SetAllowActivation(activeOnLoad);
    bool loaded = false;
    if (activeOnLoad) {
        loaded = co_await operation->Completion();
        if (loaded)
            engine::SceneManager::SetActiveScene(operation->GetScene());
    } else {
        // A suspended load does not finish until the scene handle's Active() allows it, so
        // awaiting Completion here would block the caller from ever getting that handle.
        loaded = co_await WaitUntilLoaded(operation);
    }
    if (!loaded) {
        handle->Release();
        co_return nullptr;
    }
    // The document's load handle moves into the scene handle and is no longer released here.
    co_return std::make_shared<BundleSceneHandle>(operation, mode, std::move(handle));
}

bool BundleResourceLoader::IsAssetExist(const std::string& path) {
    return IsAssetExistIn(DefaultPackage(), path);
}

async::Task<resource::AnyAssetHandle> BundleResourceLoader::LoadAssetAsync(std::string path,
                                                                           engine::AssetKind kind) {
    return LoadFrom(DefaultPackage(), std::move(path), kind);
}

async::Task<std::shared_ptr<resource::ISceneHandle>> BundleResourceLoader::LoadSceneAsync(
    std::string path, engine::LoadSceneMode loadSceneMode, bool activeOnLoad) {
    return LoadSceneFrom(DefaultPackage(), std::move(path), loadSceneMode, activeOnLoad);
}

void BundleResourceLoader::UnloadUnusedAssets() {
    UnloadUnusedAssets("DefaultPackage");
}

bool BundleResourceLoader::IsAssetExist(const std::string& packageName, const std::string& path) {
    return IsAssetExistIn(PackageNamed(packageName), path);
}

async::Task<resource::AnyAssetHandle> BundleResourceLoader::LoadAssetAsync(std::string packageName,
                                                                           std::string path,
                                                                           engine::AssetKind kind) {
    return LoadFrom(PackageNamed(packageName), std::move(path), kind);
}

async::Task<std::shared_ptr<resource::ISceneHandle>> BundleResourceLoader::LoadSceneAsync(
    std::string packageName, std::string path, engine::LoadSceneMode loadSceneMode, bool activeOnLoad) {
    return LoadSceneFrom(PackageNamed(packageName), std::move(path), loadSceneMode, activeOnLoad);
}

// Does nothing when the package is not found or the asset system is not initialized.
void BundleResourceLoader::UnloadUnusedAssets(const std::string& packageName) {
    if (auto package = PackageNamed(packageName))
        package->UnloadUnusedAssets();
}

}  // namespace zelk::client::plugins::assetbundle
