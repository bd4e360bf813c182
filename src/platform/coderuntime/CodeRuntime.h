// The hot-update code runtime: loads code modules (shared libraries) from bytes, keeps the
// process-wide list of loaded modules, answers type lookups across them, and checks
// supplementary metadata descriptors against the host interface.
//
//   std::vector<coderuntime::PublicKey> keys = ...;          // the build's accepted keys
//   const coderuntime::ModuleInfo& module =
//       coderuntime::CodeRuntime::LoadSignedModule(bytes, {"Hotfix.dll", "DefaultPackage"}, keys);
//   for (const coderuntime::TypeInfo* type : module.Types())
//       for (const coderuntime::MethodInfo* method : type->StaticMethods())
//           if (coderuntime::CodeRuntime::IsRunOnLoad(*method)) method->Invoke(nullptr, {});
//   const coderuntime::TypeInfo* t = coderuntime::CodeRuntime::FindType("Hotfix.GameEntry");
//
// Loading from bytes: the plain bytes are written to an anonymous memory file that is
// sealed against change first (detail/MemoryFile.h); then the sealed file, through a
// read-only mapping, is checked: its signature (for signed loads) and that it is a complete
// shared library of this machine (so that a truncated image is refused before the dynamic
// loader maps it). That same file is opened with the dynamic loader (RTLD_NOW |
// RTLD_LOCAL) through its /proc/self/fd path, so the bytes checked are the bytes run. The module's own
// undefined symbols bind to the libraries already in the process, so a module sees the
// host's one copy of the framework (same engine, same singletons). The module's entry
// function (see ModuleBuilder.h) then describes its types, which join the lookup.
//
// Built-in modules (the host's own libraries) register the same description when their
// library loads (CODERUNTIME_BUILTIN_MODULE). Lookup asks every module in load order:
// built-in ones in the order their libraries loaded, then the loaded ones in load order.
//
// Run-on-load: the runtime does not run anything by itself. The loader of a module runs its
// static methods that carry `RuntimeInitializeOnLoadMethod` (IsRunOnLoad), without
// arguments, in type order and then method order, right after the load and before the
// next module, as the example above does.
//
// Lifetimes: modules are never unloaded (each keeps its sealed memory file, one file
// descriptor per module, open); every `ModuleInfo`, `TypeInfo` and `MethodInfo`
// stays valid until the process ends. A module that fails after it was opened (no entry
// function, a bad description, a duplicate name) stays mapped, but is not registered and
// none of its described methods is called.
//
// Errors: ModuleLoadException (bytes that are no loadable module of this machine, the
// loader's refusal, no entry function, another toolchain, ABI or framework version than
// the host's, a malformed description, a module name already loaded; Kind() says which,
// with both values for a mismatch and, for signed loads, the listed name),
// SignatureException (see SignedModule.h). A failed load changes nothing that lookups see.
//
// Thread affinity: every member may be called from any thread; loads are serialised, and
// lookups see a module once its load has returned. The module's static constructors and
// its description run on the loading thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coderuntime/CodeRuntimeException.h"
#include "platform/coderuntime/MetadataDescriptor.h"
#include "platform/coderuntime/ModuleBuilder.h"
#include "platform/coderuntime/SignedModule.h"
#include "platform/coderuntime/TypeInfo.h"

namespace coderuntime {

/// One signed module of a batch load: its bytes and what its signature must bind.
struct SignedModuleBytes {
    std::span<const uint8_t> Bytes;  ///< The signed module (plain bytes and signature).
    ModuleIdentity Identity;         ///< The name and package it is loaded as.
};

class CodeRuntime {
public:
    /// Loads the plain bytes once the trailing signature verifies against `keys` over their
    /// sealed copy (see above), as the module `identity` names (SignedModule.h). Nothing of
    /// a module whose signature fails is opened.
    static const ModuleInfo& LoadSignedModule(std::span<const uint8_t> signedBytes,
                                              const ModuleIdentity& identity,
                                              std::span<const PublicKey> keys);
    /// Loads several signed modules in list order, calling `afterEach` with each module
    /// right after its load and before the next one opens (the place for its run-on-load
    /// methods). The modules are sealed and their signatures checked on worker threads, all
    /// at once, while the earlier modules load; a module is opened only once its own
    /// signature has verified.
    /// The first failure (a refused signature, a refused module, an error of `afterEach`)
    /// leaves the call: the modules before it stay loaded, nothing after it is opened.
    /// `afterEach` runs on the calling thread.
    static void LoadSignedModules(std::span<const SignedModuleBytes> signedModules,
                                  std::span<const PublicKey> keys,
                                  const std::function<void(const ModuleInfo&)>& afterEach);
    /// Loads plain module bytes. For bytes the host itself vouches for (its own build
    /// output, tests); downloaded code goes through LoadSignedModule.
    static const ModuleInfo& LoadModule(std::span<const uint8_t> plainBytes);

    /// Every registered module, in load order (built-in ones first as they registered).
    static std::vector<const ModuleInfo*> Modules();
    /// The module of that name, or nullptr.
    static const ModuleInfo* FindModule(std::string_view name);
    /// The first type of that full name, asking every module in load order, or nullptr.
    static const TypeInfo* FindType(std::string_view fullName);

    /// True for a static method that carries the run-on-load marker.
    static bool IsRunOnLoad(const MethodInfo& method) {
        return method.IsStatic() && method.HasAttribute<RuntimeInitializeOnLoadMethod>();
    }

    /// The interface the host was built from; descriptors are checked against it.
    static void SetHostInterface(HostInterface host);
    /// Checks a supplementary metadata descriptor against the host interface in `mode`
    /// and takes it when the answer is Ok. Never throws for bad bytes: the result says.
    static MetadataLoadResult LoadSupplementaryMetadata(std::span<const uint8_t> descriptorBytes,
                                                        MetadataMode mode);
    /// The assembly names of the descriptors taken so far, in order.
    static std::vector<std::string> LoadedMetadata();

    /// What a module must have been built with (CODERUNTIME_TOOLCHAIN of the runtime).
    static const char* Toolchain();
};

}  // namespace coderuntime
