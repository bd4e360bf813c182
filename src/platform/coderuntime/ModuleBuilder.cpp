/*
 * Holds the non-template half of module description: the checks that the invokers run before they
 * touch an argument or the target, and the step that runs a describe callback into a new
 * ModuleDescription.
 */
#include "platform/coderuntime/ModuleBuilder.h"

namespace coderuntime {
namespace detail {

void CheckArgumentCount(std::span<std::any> args, std::size_t expected, const std::string& method) {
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
    // The builder only refers to the description, so the added types outlive it.
    ModuleBuilder builder(*description);
    describe(builder);
    return description;
}

}  // namespace coderuntime
