/*
 * Holds the non-template helpers behind the builder templates: readable type names for messages,
 * the checks an invoker runs before using its target and arguments, and the step that runs a
 * module's describe function to fill its description.
 */
#include "platform/coderuntime/ModuleBuilder.h"

#include <cxxabi.h>

#include <cstdlib>

namespace coderuntime {
namespace detail {

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    // `__cxa_demangle` allocates with malloc, so the buffer is released with `free`, not `delete`.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void CheckArgumentCount(std::span<std::any> args, std::size_t expected, const std::string& method) {
    // `Argument` indexes `args` without a bounds check, so invokers settle the count first.
    if (args.size() != expected) {
        throw InvocationException(method + " takes " + std::to_string(expected) + " arguments, not " +
                                  std::to_string(args.size()));
    }
}

void CheckTarget(void* target, const std::string& method) {
    if (target == nullptr)
        throw InvocationException("Instance method " + method + " called without a target");
}

}  // namespace detail

ModuleDescription* ModuleBuilder::Build(const char* name, const char* version,
                                        void (*describe)(ModuleBuilder&)) {
    // Owned by the module's static storage for the life of the process.
    auto* description = new ModuleDescription{name, version, {}};
    ModuleBuilder builder(*description);
    describe(builder);
    return description;
}

}  // namespace coderuntime
