/*
 * Takes module bytes through sealing, checking, opening and describing, and keeps the process-wide
 * registry that lookups read. The bytes are copied to a sealed memory file first, and the loader
 * opens that file only after its checks have passed. The module's entry function then hands over a
 * description, which is validated before it is registered; built-in modules join at this point. A
 * batch load seals and checks on several threads but opens the modules one by one on the calling
 * thread. One lock is held for a whole open, another for short accesses to the registry.
 */
#include "platform/coderuntime/CodeRuntime.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/coderuntime/detail/ElfImage.h"
#include "platform/coderuntime/detail/MemoryFile.h"

namespace coderuntime {
namespace {

// Lock order is loadMutex, then mutex, as in Open. Lookups and built-in registration take only
// mutex, so they go on while a library opens, and a built-in module that registers itself from
// inside dlopen does not deadlock.
struct Registry {
    std::mutex loadMutex;  // serialises loads (held while a module opens and describes itself)
    std::mutex mutex;      // guards the members below
    // Held by pointer so that references handed out earlier stay valid when the vector grows.
    std::vector<std::unique_ptr<ModuleInfo>> modules;
    HostInterface host;
    std::vector<std::string> metadata;
};

Registry& State() {
    static Registry* registry = new Registry();  // outlives every library's static destructors
    return *registry;
}

// Workers that check signatures while modules load: a few suffice to stay ahead of the
// loader, and each costs its start-up.
constexpr size_t kVerifyThreads = 3;

// Checks a description and turns it into a module; throws before anything is registered.
// `hostFramework`: the host's framework version, empty when not known (nothing to check).
std::unique_ptr<ModuleInfo> Describe(const CodeModuleHeader* header, bool builtin,
                                     const std::string& hostFramework) {
    // The checks go from the outside in: the magic number shows that this is a header, the ABI
    // version that its layout is the expected one, and the toolchain that the C++ objects behind
    // Description can be used. Keep this order, or fields are read before they are known to match.
    if (header == nullptr || header->Magic != kModuleMagic) {
        throw ModuleLoadException(ModuleLoadFailure::NoEntry,
                                  "The module's entry function returned no module header");
    }
    if (header->AbiVersion != kModuleAbiVersion) {
        throw ModuleLoadException(ModuleLoadFailure::AbiMismatch,
                                  "Module ABI version " + std::to_string(header->AbiVersion) + " is not " +
                                      std::to_string(kModuleAbiVersion),
                                  std::to_string(header->AbiVersion), std::to_string(kModuleAbiVersion));
    }
    const std::string toolchain = header->Toolchain ? header->Toolchain : "";
    if (toolchain != CODERUNTIME_TOOLCHAIN) {
        throw ModuleLoadException(ModuleLoadFailure::ToolchainMismatch,
                                  "Module built with toolchain \"" + toolchain + "\", the host with \"" +
                                      CODERUNTIME_TOOLCHAIN + "\"",
                                  toolchain, CODERUNTIME_TOOLCHAIN);
    }
    const std::string framework = header->Framework ? header->Framework : "";
    // An empty version on either side passes. A module built for "1.2" is refused by a host with
    // "1.3", but accepted while the host's version is still unset.
    if (!framework.empty() && !hostFramework.empty() && framework != hostFramework) {
        throw ModuleLoadException(
            ModuleLoadFailure::FrameworkMismatch,
            "Module built against framework " + framework + ", the host is framework " + hostFramework,
            framework, hostFramework);
    }
    ModuleDescription* description = header->Description;
    if (description == nullptr || description->Name.empty()) {
        throw ModuleLoadException(ModuleLoadFailure::BadDescription,
                                  "The module describes itself without a name");
    }
    std::set<std::string_view> names;
    std::vector<TypeInfo*> types;
    for (const auto& type : description->Types) {
        if (!type || type->FullName().empty() || type->Name().empty()) {
            throw ModuleLoadException(ModuleLoadFailure::BadDescription,
                                      "Module " + description->Name + " describes a type without a name");
        }
        if (!names.insert(type->FullName()).second) {
            throw ModuleLoadException(
                ModuleLoadFailure::BadDescription,
                "Module " + description->Name + " describes type " + type->FullName() + " twice");
        }
        // Only plain pointers go to the module; the description still owns the types and must live
        // as long as the module is registered.
        types.push_back(type.get());
    }
    return std::make_unique<ModuleInfo>(description->Name, description->Version, std::move(types), builtin);
}

// The name test and the insertion share one lock, so two threads adding the same name cannot both
// pass. A refused module is destroyed and the list stays as it was.
const ModuleInfo& Register(std::unique_ptr<ModuleInfo> module) {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    for (const auto& loaded : state.modules) {
        if (loaded->Name() == module->Name()) {
            throw ModuleLoadException(ModuleLoadFailure::AlreadyLoaded,
                                      "A module named " + module->Name() + " is already loaded");
        }
    }
    state.modules.push_back(std::move(module));
    return *state.modules.back();
}

// The entry function of the opened library itself, not one of its dependencies'.
CodeModuleEntry OwnEntry(void* handle) {
    // dlsym on a handle searches the library's dependencies too, so the symbol may come from one
    // of them. Comparing the handle's link map with that of the object containing the symbol's
    // address rules this out.
    void* symbol = ::dlsym(handle, kModuleEntryName);
    if (symbol == nullptr)
        return nullptr;
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info{};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        ::dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0 || found != own) {
        return nullptr;
    }
    return reinterpret_cast<CodeModuleEntry>(symbol);
}

using SealedModule = std::unique_ptr<detail::MemoryFile>;

// Writes the plain bytes into their memory file and seals it, then checks the sealed copy:
// the signature when one is given, and that it is a complete library of this machine.
// What passes is exactly what Open hands the loader.
SealedModule Seal(std::span<const uint8_t> plain, const SignedModuleParts* parts,
                  const ModuleIdentity* identity, std::span<const PublicKey> keys) {
    auto file = std::make_unique<detail::MemoryFile>(plain);
    // `identity` is dereferenced whenever `parts` is given, so pass both or neither. The signature
    // comes before the image check, so altered bytes are reported as a signature failure even when
    // they are also a broken library.
    if (parts != nullptr)
        VerifyModuleSignature(file->Bytes(), parts->Signature, *identity, keys);
    if (auto problem = detail::CheckElfImage(file->Bytes()))
        throw ModuleLoadException(ModuleLoadFailure::BadImage, "Module bytes refused: " + *problem);
    return file;
}

// Only the plain part goes into the file; the signature travels beside it and does not reach the
// loader.
SealedModule SealSigned(std::span<const uint8_t> signedBytes, const ModuleIdentity& identity,
                        std::span<const PublicKey> keys) {
    const SignedModuleParts parts = SplitSignedModule(signedBytes);
    if (keys.empty())  // before any file is made
        VerifyModuleSignature(parts.Plain, parts.Signature, identity, keys);
    return Seal(parts.Plain, &parts, &identity, keys);
}

const ModuleInfo& Open(detail::MemoryFile& file) {
    Registry& state = State();
    // Held through dlopen and the entry function. The mutex is not recursive, so a module's static
    // constructors and entry function must not load another module on this thread.
    std::lock_guard load(state.loadMutex);
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the module's symbols out of the search for later libraries, which matters because
    // modules export the same entry name.
    void* handle = ::dlopen(file.Path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        throw ModuleLoadException(
            ModuleLoadFailure::LoaderRefused,
            std::string("The dynamic loader refused the module: ") + (error ? error : "unknown error"));
    }
    file.Keep();
    // From here on the library stays mapped even when it is refused: its static
    // constructors have run and may have left references into it.
    CodeModuleEntry entry = OwnEntry(handle);
    if (entry == nullptr) {
        throw ModuleLoadException(ModuleLoadFailure::NoEntry,
                                  std::string("The module exports no entry function ") + kModuleEntryName);
    }
    std::string hostFramework;
    {
        // The version is copied and the lock released before the next step, because Register locks
        // the same mutex.
        std::lock_guard lock(state.mutex);
        hostFramework = state.host.FrameworkVersion;
    }
    return Register(Describe(entry(), false, hostFramework));
}

// Open for a module of a signed load: its failure names the module as listed.
const ModuleInfo& OpenAs(SealedModule file, const ModuleIdentity& identity) {
    // Caught by reference and rethrown with a bare throw, so the caller gets the same exception
    // object with the name added.
    try {
        return Open(*file);
    } catch (ModuleLoadException& e) {
        e.SetModule(identity.Module);
        throw;
    }
}

}  // namespace

// There is no default case, so compilers can warn about an enumerator left out; a value outside
// the enum gives "Unknown".
const char* ToString(ModuleLoadFailure failure) {
    switch (failure) {
        case ModuleLoadFailure::BadImage:
            return "BadImage";
        case ModuleLoadFailure::LoaderRefused:
            return "LoaderRefused";
        case ModuleLoadFailure::NoEntry:
            return "NoEntry";
        case ModuleLoadFailure::AbiMismatch:
            return "AbiMismatch";
        case ModuleLoadFailure::ToolchainMismatch:
            return "ToolchainMismatch";
        case ModuleLoadFailure::FrameworkMismatch:
            return "FrameworkMismatch";
        case ModuleLoadFailure::BadDescription:
            return "BadDescription";
        case ModuleLoadFailure::AlreadyLoaded:
            return "AlreadyLoaded";
        case ModuleLoadFailure::System:
            return "System";
    }
    return "Unknown";
}

// The empty host version turns the framework check off for built-in modules. The result is true
// even when the module was left out, so it does not tell whether registration worked.
bool RegisterBuiltinModule(const CodeModuleHeader& header) noexcept {
    try {
        Register(Describe(&header, true, {}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "coderuntime: built-in module left out: %s\n", e.what());
    }
    return true;
}

const ModuleInfo& CodeRuntime::LoadSignedModule(std::span<const uint8_t> signedBytes,
                                                const ModuleIdentity& identity,
                                                std::span<const PublicKey> keys) {
    return OpenAs(SealSigned(signedBytes, identity, keys), identity);
}

void CodeRuntime::LoadSignedModules(std::span<const SignedModuleBytes> signedModules,
                                    std::span<const PublicKey> keys,
                                    const std::function<void(const ModuleInfo&)>& afterEach) {
    const size_t count = signedModules.size();
    // One promise and one future per module, at the module's own index: checks may finish in any
    // order, while the opening loop takes the results in list order.
    std::vector<std::promise<SealedModule>> verified(count);
    std::vector<std::future<SealedModule>> sealed;
    sealed.reserve(count);
    for (auto& promise : verified)
        sealed.push_back(promise.get_future());
    // Modules are claimed in list order by the workers and by this thread, which checks
    // the next unclaimed ones itself rather than wait for a module nobody has taken yet.
    std::atomic<size_t> next{0};
    // Claims modules from the shared counter until it has checked one at or past `last`, or none
    // is left. With last = 2 and next = 2 it checks module 2 and returns; if a worker takes 2
    // first, it checks 3 instead. Workers pass `count`, which no index reaches, so they run to the
    // end.
    auto verifyThrough = [&](size_t last) {
        for (size_t i = next++; i < count; i = next++) {
            try {
                verified[i].set_value(SealSigned(signedModules[i].Bytes, signedModules[i].Identity, keys));
            } catch (...) {
                // Stored, not thrown: get() rethrows it when this module's turn comes, so the
                // modules before it still load.
                verified[i].set_exception(std::current_exception());
            }
            if (i >= last)
                return;
        }
    };
    // The calling thread counts as one, so the loop below starts at 1. Five modules on 8 cores
    // give min(5, 3, 8) = 3, hence two workers; one module gives none. hardware_concurrency() may
    // return 0, which is raised to 1.
    const size_t threads =
        std::min<size_t>({count, kVerifyThreads, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::jthread> workers;  // joined before the spans they read go away
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back([&] { verifyThrough(count); });
    try {
        for (size_t i = 0; i < count; ++i) {
            // A counter past i means module i is claimed, and get() waits for its result.
            if (next.load() <= i)
                verifyThrough(i);
            const ModuleInfo& module = OpenAs(sealed[i].get(), signedModules[i].Identity);
            afterEach(module);
        }
    } catch (...) {
        // Unwinding joins the workers, so without this the error would be held up until the
        // remaining modules were checked. A check already under way still finishes.
        next = count;  // the workers take nothing more
        throw;
    }
}

// The temporary file object lives until the full expression ends, so it outlasts the whole Open
// call.
const ModuleInfo& CodeRuntime::LoadModule(std::span<const uint8_t> plainBytes) {
    return Open(*Seal(plainBytes, nullptr, nullptr, {}));
}

std::vector<const ModuleInfo*> CodeRuntime::Modules() {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    std::vector<const ModuleInfo*> result;
    result.reserve(state.modules.size());
    for (const auto& module : state.modules)
        result.push_back(module.get());
    return result;
}

const ModuleInfo* CodeRuntime::FindModule(std::string_view name) {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    for (const auto& module : state.modules) {
        if (module->Name() == name)
            return module.get();
    }
    return nullptr;
}

// Describe refuses duplicate type names only within one module. When two modules share a full
// name, the one registered first answers.
const TypeInfo* CodeRuntime::FindType(std::string_view fullName) {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    for (const auto& module : state.modules) {
        if (const TypeInfo* type = module->GetType(fullName))
            return type;
    }
    return nullptr;
}

// Modules already registered are not checked again, so set this before loading those whose
// framework version should be compared.
void CodeRuntime::SetHostInterface(HostInterface host) {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    state.host = std::move(host);
}

MetadataLoadResult CodeRuntime::LoadSupplementaryMetadata(std::span<const uint8_t> descriptorBytes,
                                                          MetadataMode mode) {
    MetadataLoadResult result = MetadataLoadResult::Ok;
    const auto descriptor = MetadataDescriptor::Parse(descriptorBytes, &result);
    if (!descriptor)
        return result;
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    // Parsing needed no lock; from here the duplicate test and the insertion must stay under one,
    // or two threads could take the same assembly.
    if (state.host.FrameworkVersion.empty())
        return MetadataLoadResult::NoHostInterface;
    for (const std::string& taken : state.metadata) {
        if (taken == descriptor->Assembly)
            return MetadataLoadResult::AlreadyLoaded;
    }
    result = CheckInterface(descriptor->Interface, state.host, mode);
    // The name is recorded only on Ok, so a refused descriptor can be tried again, for instance in
    // another mode.
    if (result == MetadataLoadResult::Ok)
        state.metadata.push_back(descriptor->Assembly);
    return result;
}

std::vector<std::string> CodeRuntime::LoadedMetadata() {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    return state.metadata;
}

const char* CodeRuntime::Toolchain() {
    return CODERUNTIME_TOOLCHAIN;
}

}  // namespace coderuntime
