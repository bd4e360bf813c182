// The core library as a built-in code module "Zelk.Core": hot-update code that looks
// framework types up by name (CommonUtils::GetType) finds these, ahead of every module
// loaded from bytes.
#include "platform/coderuntime/ModuleBuilder.h"
#include "zelk/core/utils/StringUtils.h"
#include "zelk/core/utils/TimeUtils.h"

CODERUNTIME_BUILTIN_MODULE(ZelkCore, "Zelk.Core", "1.0.0.0") {
    using coderuntime::Access;
    module.AddType<zelk::core::TimeUtils>(
        "TimeUtils", "Zelk.Core.TimeUtils", [](coderuntime::TypeBuilder<zelk::core::TimeUtils>& type) {
            type.StaticMethod("NowMs", &zelk::core::TimeUtils::NowMs, Access::Public)
                .StaticMethod("Now", &zelk::core::TimeUtils::Now, Access::Public)
                .StaticMethod("UpdateServerTime", &zelk::core::TimeUtils::UpdateServerTime, Access::Public);
        });
    module.AddType<zelk::core::StringUtils>(
        "StringUtils", "Zelk.Core.StringUtils", [](coderuntime::TypeBuilder<zelk::core::StringUtils>& type) {
            type.StaticMethod("Hash", &zelk::core::StringUtils::Hash, Access::Public)
                .StaticMethod("VersionStringToInt", &zelk::core::StringUtils::VersionStringToInt,
                              Access::Public);
        });
}
