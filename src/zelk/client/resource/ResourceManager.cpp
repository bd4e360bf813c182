/*
 * Turns assets fetched through the pluggable loader into finished results: a sprite out of an
 * atlas, or a new object from a template. Each function awaits the header's typed
 * `LoadAssetAsync`, which has already released the loader's handle, then does one synchronous
 * step. `OnCreate` must run first, since it sets the loader they all use.
 */
#include "zelk/client/resource/ResourceManager.h"

#include "zelk/client/core/module/CreateParamOf.h"
#include "zelk/client/resource/DefaultResourceLoader.h"

namespace zelk::client::resource {

namespace {

// A missing atlas gives a null sprite, so callers need no check after the load.
std::shared_ptr<const engine::Sprite> SpriteOf(const std::shared_ptr<engine::SpriteAtlas>& atlas,
                                               const std::string& spriteName) {
    return atlas ? atlas->GetSprite(spriteName) : nullptr;
}

}  // namespace

ResourceManager::CreateParam::CreateParam() : ResourceLoader(std::make_shared<DefaultResourceLoader>()) {}

void ResourceManager::OnCreate(const std::any& createParam) {
    const CreateParam param = CreateParamOf<CreateParam>(createParam, "ResourceManager");
    // A parameter built with a null loader gets the default here, so `_resourceLoader` can be
    // dereferenced unchecked afterwards.
    _resourceLoader = param.ResourceLoader ? param.ResourceLoader : std::make_shared<DefaultResourceLoader>();
}

async::Task<std::shared_ptr<const engine::Sprite>> ResourceManager::LoadSpriteFromAtlas(
    std::string path, std::string spriteName) {
    std::shared_ptr<engine::SpriteAtlas> atlas =
        co_await LoadAssetAsync<engine::SpriteAtlas>(std::move(path));
    // `spriteName` is taken by value, so it lives in the coroutine frame and is still valid after
    // the suspension.
    co_return SpriteOf(atlas, spriteName);
}

async::Task<std::shared_ptr<const engine::Sprite>> ResourceManager::LoadSpriteFromAtlas(
    std::string packageName, std::string path, std::string spriteName) {
    std::shared_ptr<engine::SpriteAtlas> atlas =
        co_await LoadAssetAsync<engine::SpriteAtlas>(std::move(packageName), std::move(path));
    co_return SpriteOf(atlas, spriteName);
}

async::Task<engine::GameObject*> ResourceManager::InstantiateAsync(std::string path) {
    std::shared_ptr<engine::ObjectTemplate> found =
        co_await LoadAssetAsync<engine::ObjectTemplate>(std::move(path));
    // `found` keeps the template alive during the copy, as its handle is already released.
    co_return engine::Instantiate(found);
}

async::Task<engine::GameObject*> ResourceManager::InstantiateAsync(std::string packageName,
                                                                   std::string path) {
    std::shared_ptr<engine::ObjectTemplate> found =
        co_await LoadAssetAsync<engine::ObjectTemplate>(std::move(packageName), std::move(path));
    co_return engine::Instantiate(found);
}

}  // namespace zelk::client::resource
