// One module per name (MODULE_NAME): a type "<name>.Startup" whose private static
// run-on-load method journals the name, an unmarked static method, and an instance method
// with the marker that must never run. With MODULE_THROWS the run-on-load method throws
// after journaling.
#include <stdexcept>

#include "Journal.h"
#include "platform/coderuntime/ModuleBuilder.h"

namespace {

class Startup {
public:
    static void DescribeType(coderuntime::TypeBuilder<Startup>& type) {
        type.Method("Instance", &Startup::Instance, coderuntime::Access::Public,
                    coderuntime::RuntimeInitializeOnLoadMethod{})
            .StaticMethod("Unmarked", &Unmarked, coderuntime::Access::Public)
            .StaticMethod("Boot", &Boot, coderuntime::Access::NonPublic,
                          coderuntime::RuntimeInitializeOnLoadMethod{});
    }

private:
    static void Boot() {
        testjournal::Write(MODULE_NAME);
#ifdef MODULE_THROWS
        throw std::runtime_error("run-on-load of " MODULE_NAME " failed");
#endif
    }
    static void Unmarked() {
        testjournal::Write("unmarked:" MODULE_NAME);
    }
    void Instance() {
        testjournal::Write("instance:" MODULE_NAME);
    }
};

}  // namespace

CODERUNTIME_MODULE(MODULE_NAME, "1.2.0.0") {
    module.AddType<Startup>("Startup", MODULE_NAME ".Startup");
}
