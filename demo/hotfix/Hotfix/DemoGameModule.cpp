/*
 * Logs the module's creation and, when it is destroyed, the frame total that OnUpdate has counted
 * until then.
 */
#include "Hotfix/DemoGameModule.h"

#include <string>

#include "zelk/core/log/Log.h"

namespace hotfix {

void DemoGameModule::OnCreate(const std::any&) {
    zelk::core::Log::Info("Hotfix: DemoGameModule created");
}

void DemoGameModule::OnDestroy() {
    zelk::core::Log::Info("Hotfix: DemoGameModule destroyed after " + std::to_string(_frames) + " frames");
}

}  // namespace hotfix
