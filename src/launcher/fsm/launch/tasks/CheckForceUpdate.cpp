/*
 * Stops the launch when the configuration demands a store update. Run reads the store address and
 * the required version, lets Check compare the versions, and either completes with true or posts
 * the address to the user interface and never completes.
 */
#include "launcher/fsm/launch/tasks/CheckForceUpdate.h"

#include <exception>

#include <fmt/format.h>

#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/ui/uilaunch/ForceUpdateEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/core/utils/StringUtils.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using zelk::client::ProjectConfig;

namespace {
// One hour. The length has no effect on the outcome, since the wait is started again each time it
// ends.
constexpr int kHoldStepMs = 3'600'000;
}

async::Task<bool> CheckForceUpdate::Run() {
    launch_detail::SendTip(zelk::client::plugins::globalization::BuildinTextId::CheckVersion);
    const auto forceUpdate = ProjectConfig::GetConfig<std::string>("force_update", std::string());
    const auto requiredVersion = ProjectConfig::GetConfig<std::string>("force_update_version", std::string());
    engine::Debug::Log("包体更新检查: CheckForceUpdate: " + forceUpdate);
    if (forceUpdate.empty())
        co_return true;
    // Without a required version the comparison is skipped and the update is demanded of every
    // installed version.
    if (!requiredVersion.empty() && !Check(requiredVersion))
        co_return true;
    ForceUpdateEvent event;
    event.Url = forceUpdate;
    zelk::client::EventManager::Instance()->PostMessage(std::move(event));
    // Completing with either value would resume the awaiter, so the coroutine stays suspended here
    // instead.
    for (;;)
        co_await zelk::client::Engine::Delay(kHoldStepMs);
}

// Equal versions need no update: 1.3.0 installed with 1.3.0 required gives false.
bool CheckForceUpdate::Check(const std::string& force_update_version) {
    try {
        const int32_t installed = zelk::core::StringUtils::VersionStringToInt(engine::Application::Version());
        const int32_t required = zelk::core::StringUtils::VersionStringToInt(force_update_version);
        engine::Debug::Log(fmt::format("CheckForceUpdate: {0}, {1}", installed, required));
        return installed < required;
    } catch (const std::exception& e) {
        engine::Debug::LogError(fmt::format("CheckForceUpdate: unreadable version \"{0}\" or \"{1}\": {2}",
                                            engine::Application::Version(), force_update_version, e.what()));
        return false;
    }
}
