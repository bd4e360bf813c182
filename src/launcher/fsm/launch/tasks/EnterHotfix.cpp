/*
 * Loads the entry object template, places a copy of it in the scene and then records that the game
 * was entered. Each failure on the way leaves by exception, so the outcome is recorded only once
 * the copy exists.
 */
#include "launcher/fsm/launch/tasks/EnterHotfix.h"

#include "launcher/fsm/launch/LaunchOutcome.h"
#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/ui/uilaunch/ShowProgressStepLaterEvent.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/base/Exception.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using zelk::client::resource::ResourceManager;

async::Task<bool> EnterHotfix::Run() {
    // Sent before the load starts, so that the message can cover the wait for it.
    ShowProgressStepLaterEvent step;
    step.ProgressStepMsg = launch_detail::BuildinText(
        zelk::client::plugins::globalization::BuildinTextId::EnterGame);  // a player's text, never a step
                                                                          // name
    zelk::client::EventManager::Instance()->SendMessage(step);
    ResourceManager* resources = ResourceManager::Instance();
    if (resources == nullptr)
        throw zelk::core::InvalidOperationException("EnterHotfix needs the ResourceManager module");
    auto load = resources->LoadAssetAsyncWithHandle<engine::ObjectTemplate>(EntryPath);
    const auto handle = co_await std::move(load);
    // An empty handle and a handle without an asset both become null and are reported as the same
    // missing entry.
    const auto entry = handle ? handle->Asset() : nullptr;
    if (!entry)
        throw LaunchFailureError(
            LaunchFailure::MissingEntry("The entry object \"Prefab/Entry\" was not found"));
    if (engine::Instantiate(entry) == nullptr) {
        throw zelk::core::InvalidOperationException("The entry object \"Prefab/Entry\" could not be created");
    }
    LaunchOutcome::GameEntered();
    co_return true;
}
