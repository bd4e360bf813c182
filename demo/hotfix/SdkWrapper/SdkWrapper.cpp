// One platform SDK wrapper "Zelk.Client.SDK.<ZELK_SDK_NAME>". On a desktop there is no
// platform SDK behind it; on load it joins the SDK registry of "Zelk.Client.SDK", which it
// reaches by type name, as code of another module.
#include <any>
#include <string>
#include <vector>

#include "platform/coderuntime/ModuleBuilder.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/utils/CommonUtils.h"

namespace {

class Sdk {
public:
    static void DescribeType(coderuntime::TypeBuilder<Sdk>& type) {
        type.StaticMethod("Register", &Register, coderuntime::Access::NonPublic,
                          coderuntime::RuntimeInitializeOnLoadMethod{});
    }

private:
    static void Register() {
        const coderuntime::TypeInfo* registry =
            zelk::core::CommonUtils::GetType("Zelk.Client.SDK.SdkRegistry");
        if (registry == nullptr || registry->GetMethod("Register") == nullptr) {
            throw zelk::core::InvalidOperationException("The SDK registry of Zelk.Client.SDK is not loaded");
        }
        std::vector<std::any> args{std::string(ZELK_SDK_NAME)};
        registry->GetMethod("Register")->Invoke(nullptr, args);
    }
};

}  // namespace

CODERUNTIME_MODULE("Zelk.Client.SDK." ZELK_SDK_NAME, "1.0.0.0") {
    module.AddType<Sdk>(ZELK_SDK_NAME "Sdk", "Zelk.Client.SDK." ZELK_SDK_NAME "." ZELK_SDK_NAME "Sdk");
}
