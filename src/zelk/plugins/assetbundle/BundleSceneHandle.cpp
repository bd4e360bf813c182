/*
 * Follows one scene by its integer handle instead of a pointer, searching the scene manager's list
 * on each use, so an unloaded scene reads as null. Activation and unloading both depend on whether
 * the load operation is done.
 */
#include "zelk/plugins/assetbundle/BundleSceneHandle.h"

namespace zelk::client::plugins::assetbundle {

BundleSceneHandle::BundleSceneHandle(std::shared_ptr<engine::SceneOperation> operation,
                                     engine::LoadSceneMode mode,
                                     std::shared_ptr<assetpkg::AssetHandle> document)
    : _operation(std::move(operation)), _mode(mode), _document(std::move(document)) {
    _scene = _operation->GetScene()->Handle();
}

engine::Scene* BundleSceneHandle::GetScene() const {
    for (engine::Scene* scene : engine::SceneManager::Scenes()) {
        if (scene->Handle() == _scene)
            return scene;
    }
    return nullptr;
}

bool BundleSceneHandle::Active() {
    if (!_operation->IsDone()) {
        // A repeated call during activation finds it already allowed and adds no second callback.
        // The callback captures the scene's handle rather than this object, so it still works if
        // this object is gone by then.
        if (!_operation->AllowActivation()) {
            _operation->SetAllowActivation(true);
            _operation->OnCompleted([handle = _scene](engine::SceneOperation& op) {
                if (!op.Failed()) {
                    for (engine::Scene* scene : engine::SceneManager::Scenes()) {
                        if (scene->Handle() == handle)
                            engine::SceneManager::SetActiveScene(scene);
                    }
                }
            });
        }
        return true;
    }
    return engine::SceneManager::SetActiveScene(GetScene());
}

async::Task<bool> BundleSceneHandle::UnloadAsync() {
    engine::Scene* scene = _operation->IsDone() ? GetScene() : nullptr;
    auto operation = scene != nullptr ? engine::SceneManager::UnloadSceneAsync(scene) : nullptr;
    if (!operation)
        co_return false;
    // The document is released only once the scene built from it is unloaded.
    co_await operation->Completion();
    if (_document)
        _document->Release();
    co_return true;
}

}  // namespace zelk::client::plugins::assetbundle
