// The errors of the code runtime. Each message says which module and what was wrong.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace coderuntime {

/// Base of every error the runtime throws.
class CodeRuntimeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Why a module could not be loaded, for callers that show their own text.
enum class ModuleLoadFailure {
    /// Not a complete, well-formed shared library of this machine.
    BadImage,
    /// The dynamic loader refused it (a missing dependency or symbol, ...).
    LoaderRefused,
    /// It exports no entry function of its own, or the entry returned no header.
    NoEntry,
    /// Built for another module ABI version (both in ModuleValue and HostValue).
    AbiMismatch,
    /// Built with another compiler or standard library ABI (both toolchains given).
    ToolchainMismatch,
    /// Built against another framework version (both versions given).
    FrameworkMismatch,
    /// A malformed description (no name, a type without a name or twice).
    BadDescription,
    /// A module of that name is loaded already.
    AlreadyLoaded,
    /// The memory file could not be made, written, sealed or mapped.
    System,
};

/// The name of a failure kind: "FrameworkMismatch".
const char* ToString(ModuleLoadFailure failure);

/// Module bytes that cannot be loaded: not a shared library of this machine, truncated,
/// without the entry function, built with another toolchain, ABI or framework version, a
/// malformed description, or a module name that is already loaded. Kind() says which.
class ModuleLoadException : public CodeRuntimeException {
public:
    /// An error of `kind` with its text; for the mismatches, the module's value and the
    /// host's (versions or toolchains).
    ModuleLoadException(ModuleLoadFailure kind, const std::string& what, std::string moduleValue = {},
                        std::string hostValue = {})
        : CodeRuntimeException(what),
          _kind(kind),
          _moduleValue(std::move(moduleValue)),
          _hostValue(std::move(hostValue)) {}

    /// Why the load failed.
    ModuleLoadFailure Kind() const noexcept { return _kind; }
    /// For a mismatch: what the module was built with. Empty otherwise.
    const std::string& ModuleValue() const noexcept { return _moduleValue; }
    /// For a mismatch: what the host has. Empty otherwise.
    const std::string& HostValue() const noexcept { return _hostValue; }
    /// The name the module was loaded as (its listed name) when the load was a signed one
    /// that knew it; else empty.
    const std::string& Module() const noexcept { return _module; }
    /// Sets Module() (the runtime does, before the error leaves a signed load).
    void SetModule(std::string module) { _module = std::move(module); }

private:
    ModuleLoadFailure _kind;
    std::string _moduleValue;
    std::string _hostValue;
    std::string _module;
};

/// Signed module bytes whose trailing signature no accepted key verifies (or that are too
/// short to carry one, or no key is accepted at all).
class SignatureException : public CodeRuntimeException {
public:
    using CodeRuntimeException::CodeRuntimeException;
};

/// A method called with the wrong number or types of arguments, or an instance method
/// without a target.
class InvocationException : public CodeRuntimeException {
public:
    using CodeRuntimeException::CodeRuntimeException;
};

}  // namespace coderuntime
