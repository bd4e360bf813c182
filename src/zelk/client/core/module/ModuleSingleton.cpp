#include "zelk/client/core/module/ModuleSingleton.h"

#include <fmt/format.h>

#include "platform/engine/app/Debug.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::client::detail {

void LogModuleNotCreated(std::type_index type) {
    engine::Debug::LogError(fmt::format("{0} is not create. Use {1}.{2} create.",
                                        core::CommonUtils::GetTypeFullName(type), "Engine", "CreateModule"));
}

void ThrowModuleAlreadyCreated(std::type_index type) {
    throw core::Exception(core::CommonUtils::GetTypeFullName(type) + " instance already created.");
}

}  // namespace zelk::client::detail
