/*
 * Gives hot-update load failures a printable kind and an exception that carries the module name
 * and the two compared values.
 */
#include "zelk/plugins/hotfix/HotfixLoadException.h"

#include <utility>

namespace zelk::client::plugins::hotfix {

const char* ToString(HotfixFailure failure) {
    switch (failure) {
        case HotfixFailure::MissingModule:
            return "MissingModule";
        case HotfixFailure::MissingDescriptor:
            return "MissingDescriptor";
        case HotfixFailure::FrameworkMismatch:
            return "FrameworkMismatch";
        case HotfixFailure::ToolchainMismatch:
            return "ToolchainMismatch";
        case HotfixFailure::AbiMismatch:
            return "AbiMismatch";
    }
    // Reached only by a value outside the listed kinds, such as one cast from an integer.
    return "Unknown";
}

// Strings are taken by value and moved into place; the message and the inner exception go to the
// base class.
HotfixLoadException::HotfixLoadException(HotfixFailure kind, std::string module, std::string message,
                                         std::string moduleValue, std::string hostValue,
                                         std::exception_ptr inner)
    : Exception(std::move(message), std::move(inner)),
      _kind(kind),
      _module(std::move(module)),
      _moduleValue(std::move(moduleValue)),
      _hostValue(std::move(hostValue)) {}

}  // namespace zelk::client::plugins::hotfix
