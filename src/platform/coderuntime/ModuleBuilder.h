// How a code module describes itself. A hot-update module exports one entry function,
// written by CODERUNTIME_MODULE; a built-in library registers the same description when it
// is loaded, through CODERUNTIME_BUILTIN_MODULE.
//
//   // Hotfix/GameEntry.cpp, built into the shared library "Hotfix.dll"
//   class GameEntry {
//   public:
//       static void DescribeType(coderuntime::TypeBuilder<GameEntry>& type) {
//           type.StaticMethod("Boot", &Boot, coderuntime::Access::NonPublic,
//                             coderuntime::RuntimeInitializeOnLoadMethod{});
//       }
//   private:
//       static void Boot();
//   };
//
//   CODERUNTIME_MODULE("Hotfix", "1.0.0.0") {
//       module.AddType<GameEntry>("GameEntry", "Hotfix.GameEntry");
//   }
//
// The entry function `coderuntime_module_entry` (C linkage) returns a `CodeModuleHeader`:
// a C struct whose magic, ABI version and toolchain text the loader checks before it
// reads anything else. Only when they match does it read `Description`, a C++ object
// (`ModuleDescription`) whose layout depends on the compiler and its standard library, so
// modules are built with the same toolchain and against the same framework headers as the
// host (the supplementary metadata descriptor and the exported SDK see to the latter).
//
// The description is built once, on the first call of the entry function, and lives in
// the module's static storage for the life of the process (modules are never unloaded).
// Describing runs on the thread that loads the module; it must not call into the runtime.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "async/DemangledName.h"
#include "async/Task.h"
#include "platform/coderuntime/CodeRuntimeException.h"
#include "platform/coderuntime/TypeInfo.h"

namespace coderuntime {

/// The C++ part of a module's self-description: name, version ("1.0.0.0") and types in
/// the module's order.
struct ModuleDescription {
    /// The module's name, unique in the process: "Hotfix".
    std::string Name;
    /// The module's version: "1.0.0.0".
    std::string Version;
    /// The types in the module's order.
    std::vector<std::unique_ptr<TypeInfo>> Types;
};

/// The magic of `CodeModuleHeader`: "ZKCM" read as a little-endian 32-bit number.
inline constexpr uint32_t kModuleMagic = 0x4D434B5Au;
/// Raised whenever `CodeModuleHeader` (after its first two fields), `ModuleDescription`,
/// `TypeInfo` or `MethodInfo` change their layout.
inline constexpr uint32_t kModuleAbiVersion = 2;

#define CODERUNTIME_STR2(x) #x
#define CODERUNTIME_STR(x) CODERUNTIME_STR2(x)
/// The compiler and standard library ABI a module was built with; must equal the host's.
#define CODERUNTIME_TOOLCHAIN                                                    \
    "gxx-abi " CODERUNTIME_STR(__GXX_ABI_VERSION) " cxx11-abi " CODERUNTIME_STR( \
        _GLIBCXX_USE_CXX11_ABI) " std " CODERUNTIME_STR(__cplusplus)

/// The framework version a module was built against ("1.0.0"); the SDK's
/// zelk_add_hotfix_module defines it for every module. Empty: not known (modules built
/// without the SDK), and not checked.
#ifndef CODERUNTIME_MODULE_FRAMEWORK
#define CODERUNTIME_MODULE_FRAMEWORK ""
#endif

extern "C" {
/// What the entry function returns. Stable C layout: magic, version and toolchain are read
/// before `Description` is touched.
struct CodeModuleHeader {
    /// kModuleMagic.
    uint32_t Magic;
    /// kModuleAbiVersion of the module's build.
    uint32_t AbiVersion;
    /// CODERUNTIME_TOOLCHAIN of the module's build.
    const char* Toolchain;
    /// CODERUNTIME_MODULE_FRAMEWORK of the module's build: must equal the host's framework
    /// version (CodeRuntime::SetHostInterface) when both are known.
    const char* Framework;
    /// The description, read only when the three fields above match the host's.
    coderuntime::ModuleDescription* Description;
};
/// The exported entry function's type and name.
typedef const CodeModuleHeader* (*CodeModuleEntry)(void);
}
inline constexpr const char* kModuleEntryName = "coderuntime_module_entry";

namespace detail {

template <class R>
struct TaskValue : std::false_type {};
template <class V>
struct TaskValue<async::Task<V>> : std::true_type {
    using Value = V;
};

template <class V>
async::Task<std::any> BoxTask(async::Task<V> task) {
    if constexpr (std::is_void_v<V>) {
        co_await std::move(task);
        co_return std::any{};
    } else {
        co_return std::any(co_await std::move(task));
    }
}

template <class A>
decltype(auto) Argument(std::span<std::any> args, std::size_t index, const std::string& method) {
    using Plain = std::remove_cvref_t<A>;
    Plain* value = std::any_cast<Plain>(&args[index]);
    if (value == nullptr) {
        throw InvocationException(
            "Argument " + std::to_string(index) + " of " + method + " must be " +
            async::DemangledName(typeid(Plain)) + ", not " +
            (args[index].has_value() ? async::DemangledName(args[index].type()) : "empty"));
    }
    if constexpr (std::is_lvalue_reference_v<A>) {
        return static_cast<A>(*value);
    } else {
        return static_cast<Plain&&>(*value);
    }
}

template <class R, class Call>
std::any BoxResult(Call&& call) {
    if constexpr (std::is_void_v<R>) {
        call();
        return {};
    } else if constexpr (TaskValue<R>::value) {
        return std::make_shared<AsyncOperation>(BoxTask(call()));
    } else {
        return std::any(call());
    }
}

void CheckArgumentCount(std::span<std::any> args, std::size_t expected, const std::string& method);
void CheckTarget(void* target, const std::string& method);

template <class R, class... A>
MethodInfo::Invoker StaticInvoker(R (*fn)(A...), std::string method) {
    return [fn, method = std::move(method)](void*, std::span<std::any> args) -> std::any {
        CheckArgumentCount(args, sizeof...(A), method);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return BoxResult<R>([&]() -> R { return fn(Argument<A>(args, I, method)...); });
        }
        (std::index_sequence_for<A...>{});
    };
}

template <class T, class R, class F, class... A>
MethodInfo::Invoker MemberInvoker(F fn, std::string method) {
    return [fn, method = std::move(method)](void* target, std::span<std::any> args) -> std::any {
        CheckTarget(target, method);
        CheckArgumentCount(args, sizeof...(A), method);
        T* self = static_cast<T*>(target);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return BoxResult<R>([&]() -> R { return (self->*fn)(Argument<A>(args, I, method)...); });
        }
        (std::index_sequence_for<A...>{});
    };
}

}  // namespace detail

/// Describes the methods and attributes of one C++ class T. A class that declares
/// `static void DescribeType(TypeBuilder<T>&)` may name its private members there.
template <class T>
class TypeBuilder {
public:
    /// Adds to `type`.
    explicit TypeBuilder(TypeInfo& type) : _type(type) {}

    /// A static method (a free function works the same way), with its attributes.
    template <class R, class... A, class... Attributes>
    TypeBuilder& StaticMethod(std::string name, R (*fn)(A...), Access access, Attributes&&... attributes) {
        std::string label = _type.FullName() + "." + name;
        Add(std::move(name), true, access, typeid(R), detail::TaskValue<R>::value, sizeof...(A),
            detail::StaticInvoker(fn, std::move(label)), {std::any(std::forward<Attributes>(attributes))...});
        return *this;
    }

    /// An instance method; `Invoke` takes a `T*` as its target.
    template <class R, class... A, class... Attributes>
    TypeBuilder& Method(std::string name, R (T::*fn)(A...), Access access, Attributes&&... attributes) {
        AddMember<R, decltype(fn), A...>(std::move(name), fn, access,
                                         std::forward<Attributes>(attributes)...);
        return *this;
    }
    /// A const instance method; `Invoke` takes a `T*` as its target.
    template <class R, class... A, class... Attributes>
    TypeBuilder& Method(std::string name, R (T::*fn)(A...) const, Access access, Attributes&&... attributes) {
        AddMember<R, decltype(fn), A...>(std::move(name), fn, access,
                                         std::forward<Attributes>(attributes)...);
        return *this;
    }

    /// An attribute of the type itself.
    template <class A>
    TypeBuilder& Attribute(A&& attribute) {
        _type.AddAttribute(std::any(std::forward<A>(attribute)));
        return *this;
    }

    /// The type being described.
    TypeInfo& Type() { return _type; }

private:
    template <class R, class F, class... A, class... Attributes>
    void AddMember(std::string name, F fn, Access access, Attributes&&... attributes) {
        std::string label = _type.FullName() + "." + name;
        Add(std::move(name), false, access, typeid(R), detail::TaskValue<R>::value, sizeof...(A),
            detail::MemberInvoker<T, R, F, A...>(fn, std::move(label)),
            {std::any(std::forward<Attributes>(attributes))...});
    }

    void Add(std::string name, bool isStatic, Access access, const std::type_info& returnType,
             bool returnsTask, std::size_t parameterCount, MethodInfo::Invoker invoker,
             std::vector<std::any> attributes) {
        _type.AddMethod(std::make_unique<MethodInfo>(
            std::move(name), isStatic, access, async::DemangledName(returnType), returnsTask, parameterCount,
            std::move(invoker), std::move(attributes)));
    }

    TypeInfo& _type;
};

/// Collects a module's types in the order they are added.
class ModuleBuilder {
public:
    /// Adds to `description`.
    explicit ModuleBuilder(ModuleDescription& description) : _description(description) {}

    /// Adds the type T under its simple and full names; `describe` (or T::DescribeType
    /// when T declares one) adds its methods and attributes.
    template <class T, class Describe>
    TypeBuilder<T> AddType(std::string name, std::string fullName, Describe&& describe) {
        TypeBuilder<T> builder(NewType(std::move(name), std::move(fullName)));
        describe(builder);
        return builder;
    }
    /// Adds the type T, described by its public `static void DescribeType(TypeBuilder<T>&)`
    /// when it declares one (a type without it has no methods or attributes).
    template <class T>
    TypeBuilder<T> AddType(std::string name, std::string fullName) {
        TypeBuilder<T> builder(NewType(std::move(name), std::move(fullName)));
        if constexpr (requires { T::DescribeType(builder); })
            T::DescribeType(builder);
        return builder;
    }

    /// Builds the description of a module named `name` with `version` by running `describe`.
    static ModuleDescription* Build(const char* name, const char* version, void (*describe)(ModuleBuilder&));

private:
    TypeInfo& NewType(std::string name, std::string fullName) {
        _description.Types.push_back(
            std::make_unique<TypeInfo>(std::move(name), std::move(fullName), std::vector<std::any>{}));
        return *_description.Types.back();
    }

    ModuleDescription& _description;
};

}  // namespace coderuntime

/// Defines the entry function of a hot-update module named NAME with VERSION; the block
/// that follows receives `coderuntime::ModuleBuilder& module`. Once per module.
#define CODERUNTIME_MODULE(NAME, VERSION)                                                         \
    static void CoderuntimeDescribeModule(::coderuntime::ModuleBuilder& module);                  \
    extern "C" __attribute__((visibility("default"))) const ::coderuntime::CodeModuleHeader*      \
    coderuntime_module_entry(void) {                                                              \
        static const ::coderuntime::CodeModuleHeader header{                                      \
            ::coderuntime::kModuleMagic, ::coderuntime::kModuleAbiVersion, CODERUNTIME_TOOLCHAIN, \
            CODERUNTIME_MODULE_FRAMEWORK,                                                         \
            ::coderuntime::ModuleBuilder::Build(NAME, VERSION, &CoderuntimeDescribeModule)};      \
        return &header;                                                                           \
    }                                                                                             \
    static void CoderuntimeDescribeModule(::coderuntime::ModuleBuilder& module)

/// Registers a built-in module (a library of the host) named NAME with VERSION when the
/// library is loaded; ID is a C++ identifier unique in the library. The block that follows
/// receives `coderuntime::ModuleBuilder& module`. Built-in modules export no entry function.
#define CODERUNTIME_BUILTIN_MODULE(ID, NAME, VERSION)                                             \
    static void CoderuntimeDescribe_##ID(::coderuntime::ModuleBuilder& module);                   \
    static const ::coderuntime::CodeModuleHeader* CoderuntimeHeader_##ID() {                      \
        static const ::coderuntime::CodeModuleHeader header{                                      \
            ::coderuntime::kModuleMagic, ::coderuntime::kModuleAbiVersion, CODERUNTIME_TOOLCHAIN, \
            CODERUNTIME_MODULE_FRAMEWORK,                                                         \
            ::coderuntime::ModuleBuilder::Build(NAME, VERSION, &CoderuntimeDescribe_##ID)};       \
        return &header;                                                                           \
    }                                                                                             \
    namespace {                                                                                   \
    [[maybe_unused]] const bool kCoderuntimeRegistered_##ID =                                     \
        ::coderuntime::RegisterBuiltinModule(*CoderuntimeHeader_##ID());                          \
    }                                                                                             \
    static void CoderuntimeDescribe_##ID(::coderuntime::ModuleBuilder& module)

namespace coderuntime {
/// Registers a built-in module after the ones registered before it (what
/// CODERUNTIME_BUILTIN_MODULE calls). Returns true; a malformed description or a name
/// already registered is reported on standard error and the module is left out, since
/// this runs while a library loads, where nothing can catch.
bool RegisterBuiltinModule(const CodeModuleHeader& header) noexcept;
}  // namespace coderuntime
