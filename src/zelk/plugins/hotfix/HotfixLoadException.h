// The errors of the hot-update loader that a launcher shows with a text of its own: a
// listed module or descriptor that the content lacks, and a module built for another
// framework version, toolchain or module ABI. Each names the module and, for a mismatch,
// both values, so that a panel can say "Hotfix.dll was built for 1.1.0, this game is 1.0.0".
//
//   try { co_await task.Run(); }
//   catch (const HotfixLoadException& e) { ShowPanel(e.Kind(), e.Module(), e.ModuleValue(), e.HostValue()); }
//
// Other failures of the loader keep their own types (InitHotfixRuntime.h).
#pragma once

#include <exception>
#include <string>

#include "zelk/core/base/Exception.h"

namespace zelk::client::plugins::hotfix {

/// Why the hot-update code could not be brought in.
enum class HotfixFailure {
    /// A listed hot-update module has no asset in the content.
    MissingModule,
    /// A listed supplementary metadata descriptor has no asset in the content.
    MissingDescriptor,
    /// A module built against another framework version (both versions given).
    FrameworkMismatch,
    /// A module built with another compiler or standard library ABI (both toolchains given).
    ToolchainMismatch,
    /// A module built for another module ABI version of the code runtime (both given).
    AbiMismatch,
};

/// The failure's name: "MissingModule".
const char* ToString(HotfixFailure failure);

class HotfixLoadException : public zelk::core::Exception {
public:
    /// A failure of `kind` for the listed module `module`, with its text; for a mismatch,
    /// what the module was built with and what the host has. `inner`: the cause.
    HotfixLoadException(HotfixFailure kind, std::string module, std::string message,
                        std::string moduleValue = {}, std::string hostValue = {},
                        std::exception_ptr inner = nullptr);

    /// Why the load failed.
    HotfixFailure Kind() const noexcept { return _kind; }
    /// The module's or descriptor's listed name ("Hotfix.dll").
    const std::string& Module() const noexcept { return _module; }
    /// For a mismatch: the module's framework version, toolchain or ABI version.
    const std::string& ModuleValue() const noexcept { return _moduleValue; }
    /// For a mismatch: the host's.
    const std::string& HostValue() const noexcept { return _hostValue; }
    /// "HotfixLoadException".
    std::string_view TypeName() const noexcept override { return "HotfixLoadException"; }

private:
    HotfixFailure _kind;
    std::string _module;
    std::string _moduleValue;
    std::string _hostValue;
};

}  // namespace zelk::client::plugins::hotfix
