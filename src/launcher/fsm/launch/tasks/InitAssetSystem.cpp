/*
 * Starts the asset system and then creates the ResourceManager that loads through it, logging how
 * long both took together.
 */
#include "launcher/fsm/launch/tasks/InitAssetSystem.h"

#include <fmt/format.h>

#include "platform/engine/app/Debug.h"
#include "zelk/client/Engine.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/utils/TimeUtils.h"
#include "zelk/plugins/assetbundle/AssetSystemInitializer.h"
#include "zelk/plugins/assetbundle/BundleResourceLoader.h"

using zelk::client::plugins::assetbundle::AssetSystemInitializer;
using zelk::client::plugins::assetbundle::BundleResourceLoader;
using zelk::client::plugins::assetbundle::EAssetInitializeMode;
using zelk::client::resource::ResourceManager;

async::Task<bool> InitAssetSystem::Run() {
    engine::Debug::Log("InitAssetSystem: starting the asset system");
    const int64_t start = zelk::core::TimeUtils::NowMs();
    // Set before the first suspension, so code that runs while the asset system is still starting
    // already reads the mode in use.
    AssetInitializeMode = EAssetInitializeMode::HostPlayMode;
    co_await AssetSystemInitializer::Initialize(EAssetInitializeMode::HostPlayMode);
    // Must come after Initialize has completed: if that throws, this is skipped and no
    // ResourceManager is created on an asset system that did not start.
    zelk::client::Engine::CreateModule<ResourceManager>(
        std::any(ResourceManager::CreateParam(std::make_shared<BundleResourceLoader>())), 0);
    engine::Debug::Log(fmt::format("InitAssetSystem: asset system started in {0} ms",
                                   zelk::core::TimeUtils::NowMs() - start));
    co_return true;
}
