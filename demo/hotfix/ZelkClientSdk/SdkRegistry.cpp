// "Zelk.Client.SDK": the registry the platform SDK wrappers join when they load. The
// wrappers are separate modules that do not link this one; they find the registry by
// its type name (CommonUtils::GetType) and call it through its method descriptor.
#include <string>
#include <vector>

#include "platform/coderuntime/ModuleBuilder.h"
#include "zelk/core/log/Log.h"

namespace {

using coderuntime::Access;
using zelk::core::Log;

class SdkRegistry {
public:
    static void DescribeType(coderuntime::TypeBuilder<SdkRegistry>& type) {
        type.StaticMethod("Register", &Register, Access::Public)
            .StaticMethod("Names", &Names, Access::Public)
            .StaticMethod("Open", &Open, Access::NonPublic, coderuntime::RuntimeInitializeOnLoadMethod{});
    }

private:
    static void Open() { Log::Info("Zelk.Client.SDK: SDK registry open"); }
    static void Register(std::string name) {
        Names().push_back(name);
        Log::Info("Zelk.Client.SDK: " + name + " registered (" + std::to_string(Names().size()) + " SDKs)");
    }
    static std::vector<std::string>& Names() {
        static std::vector<std::string> names;
        return names;
    }
};

}  // namespace

CODERUNTIME_MODULE("Zelk.Client.SDK", "1.0.0.0") {
    module.AddType<SdkRegistry>("SdkRegistry", "Zelk.Client.SDK.SdkRegistry");
}
