/*
 * Loads assets and scenes directly through the engine's resource and scene managers. Assets load
 * during the call and come back in completed tasks, while scene loads and unloads wait for an
 * engine operation. A scene handle keeps the engine's identifier of the scene, not a pointer, and
 * looks the scene up again at each use. The overloads with an extra leading string ignore it and
 * forward to the others.
 */
#include "zelk/client/resource/DefaultResourceLoader.h"

#include "platform/engine/resources/Resources.h"
#include "platform/engine/scenes/SceneOperation.h"

namespace zelk::client::resource {

// The scene must not be null, since its identifier is read at once.
DefaultSceneHandle::DefaultSceneHandle(engine::Scene* scene, engine::LoadSceneMode loadSceneMode)
    : _scene(scene->Handle()), _loadSceneMode(loadSceneMode) {}

engine::Scene* DefaultSceneHandle::GetScene() const {
    // Searching the manager's current scenes means a pointer to an unloaded scene is never
    // followed; such a scene is simply not found and gives null.
    for (engine::Scene* scene : engine::SceneManager::Scenes()) {
        if (scene->Handle() == _scene)
            return scene;
    }
    return nullptr;
}

bool DefaultSceneHandle::Active() {
    return engine::SceneManager::SetActiveScene(GetScene());
}

async::Task<bool> DefaultSceneHandle::UnloadAsync() {
    engine::Scene* scene = GetScene();
    std::shared_ptr<engine::SceneOperation> operation =
        scene != nullptr ? engine::SceneManager::UnloadSceneAsync(scene) : nullptr;
    // No operation exists when the scene is already gone or the engine returned none, so unloading
    // through a stale handle gives false.
    if (!operation)
        co_return false;
    co_await operation->Completion();
    co_return true;
}

bool DefaultResourceLoader::IsAssetExist(const std::string& path) {
    // Every file loads as a text asset, whatever else it is.
    return engine::Resources::Load(path, engine::AssetKind::Text) != nullptr;
}

async::Task<AnyAssetHandle> DefaultResourceLoader::LoadAssetAsync(std::string path, engine::AssetKind kind) {
    // A handle is created around whatever Load returned, null included, so a completed task does
    // not prove that the asset was found.
    return async::FromResult<AnyAssetHandle>(
        std::make_shared<DefaultAssetHandle>(engine::Resources::Load(path, kind)));
}

async::Task<std::shared_ptr<ISceneHandle>> DefaultResourceLoader::LoadSceneAsync(
    std::string path, engine::LoadSceneMode loadSceneMode, bool activeOnLoad) {
    std::shared_ptr<engine::SceneOperation> operation =
        engine::SceneManager::LoadSceneAsync(path, loadSceneMode);
    // Callers must check the handle: it is null both when no operation could be started and when
    // the load fails later.
    if (!operation)
        co_return nullptr;
    engine::Scene* scene = operation->GetScene();
    operation->SetAllowActivation(true);
    const bool loaded = co_await operation->Completion();
    if (!loaded)
        co_return nullptr;  // the engine logged why
    // Done only after the load has succeeded, so a failed load leaves the active scene unchanged
    // by this step.
    if (activeOnLoad)
        engine::SceneManager::SetActiveScene(scene);
    co_return std::make_shared<DefaultSceneHandle>(scene, loadSceneMode);
}

void DefaultResourceLoader::UnloadUnusedAssets() {
    engine::Resources::UnloadUnusedAssets();
}

bool DefaultResourceLoader::IsAssetExist(const std::string&, const std::string& path) {
    return IsAssetExist(path);
}

async::Task<AnyAssetHandle> DefaultResourceLoader::LoadAssetAsync(std::string, std::string path,
                                                                  engine::AssetKind kind) {
    // Dropping the first string selects the overload that takes only path and kind, so this does
    // not call itself.
    return LoadAssetAsync(std::move(path), kind);
}

async::Task<std::shared_ptr<ISceneHandle>> DefaultResourceLoader::LoadSceneAsync(
    std::string, std::string path, engine::LoadSceneMode loadSceneMode, bool activeOnLoad) {
    return LoadSceneAsync(std::move(path), loadSceneMode, activeOnLoad);
}

void DefaultResourceLoader::UnloadUnusedAssets(const std::string&) {
    UnloadUnusedAssets();
}

}  // namespace zelk::client::resource
