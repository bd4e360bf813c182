// A scene loaded through the BundleResourceLoader. A scene loaded suspended (activeOnLoad
// false) has its objects built but stays inactive until `Active()`, which lets the load
// finish and then makes it the active scene.
//
// Thread affinity: main thread only; `UnloadAsync` completes on the main thread.
#pragma once

#include <memory>

#include "platform/assetpkg/ResourcePackage.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/scenes/SceneOperation.h"
#include "zelk/client/resource/ISceneHandle.h"

namespace zelk::client::plugins::assetbundle {

class BundleSceneHandle : public resource::ISceneHandle {
public:
    /// Takes a started load whose scene exists already (suspended or loaded), its mode, and
    /// the handle of the scene document, held as long as this handle.
    BundleSceneHandle(std::shared_ptr<engine::SceneOperation> operation, engine::LoadSceneMode mode,
                      std::shared_ptr<assetpkg::AssetHandle> document);

    /// Suspended: allows activation and answers true (the scene becomes active when its
    /// load completes, on a following frame). Loaded: the engine's SetActiveScene answer.
    bool Active() override;
    bool IsMainScene() override { return _mode == engine::LoadSceneMode::Single; }
    /// False at once when the engine refuses (unknown scene, still suspended).
    async::Task<bool> UnloadAsync() override;

    /// The scene, or null once it is unloaded.
    engine::Scene* GetScene() const;

private:
    std::shared_ptr<engine::SceneOperation> _operation;
    engine::LoadSceneMode _mode;
    int _scene = 0;
    std::shared_ptr<assetpkg::AssetHandle> _document;
};

}  // namespace zelk::client::plugins::assetbundle
