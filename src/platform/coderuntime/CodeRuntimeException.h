// The errors of the code runtime. Each message says which module and what was wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace coderuntime {

/// Base of every error the runtime throws.
class CodeRuntimeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Module bytes that cannot be loaded: not a shared library of this machine, truncated,
/// without the entry function, built with another toolchain or ABI version, a malformed
/// description, or a module name that is already loaded.
class ModuleLoadException : public CodeRuntimeException {
public:
    using CodeRuntimeException::CodeRuntimeException;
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
