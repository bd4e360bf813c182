// Launch task (Order 30): starts the asset package system in host play mode for
// "DefaultPackage" and creates the ResourceManager module on a BundleResourceLoader, so
// that every later load goes through the packages. Completes with true; a missing or
// damaged built-in files list fails it (the launch then ends).
//
// Thread affinity: main thread only.
#pragma once

#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/core/tasks/ITask.h"
#include "zelk/plugins/assetbundle/EAssetInitializeMode.h"

class InitAssetSystem : public zelk::core::ITask {
public:
    /// The play mode the asset system was started in, for the hot-update code to read; set
    /// to HostPlayMode when the task runs.
    static inline zelk::client::plugins::assetbundle::EAssetInitializeMode AssetInitializeMode =
        zelk::client::plugins::assetbundle::EAssetInitializeMode::HostPlayMode;

    int Order() const override { return LaunchTaskOrder::InitAssetSystem; }
    async::Task<bool> Run() override;
};
