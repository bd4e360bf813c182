#include "launcher/fsm/launch/detail/HotfixPackageUpdate.h"

#include "zelk/core/base/Exception.h"

namespace launch_detail {

std::shared_ptr<zelk::core::ITask> MakeHotfixPackageUpdate() {
    throw zelk::core::NotSupportedException("The asset package system is not part of this build.");
}

}  // namespace launch_detail
