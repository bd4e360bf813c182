// What a code module tells the runtime about itself: its types, each type's methods and
// the attributes on both. Module authors fill these through `ModuleBuilder` (see
// ModuleBuilder.h); everyone else reads them from `CodeRuntime` and `ModuleInfo`.
//
//   const coderuntime::TypeInfo* type = coderuntime::CodeRuntime::FindType("Hotfix.GameEntry");
//   for (const coderuntime::MethodInfo& method : type->Methods())
//       if (method.IsStatic() && method.HasAttribute<coderuntime::RuntimeInitializeOnLoadMethod>())
//           method.Invoke(nullptr, {});
//
// Attributes are plain C++ values held in `std::any` (any copyable class serves as an
// attribute); `GetAttribute<A>()` finds the first one of class A. Identity of attribute
// classes across libraries follows the type's name, so a module and the host agree on a
// class that both see through the same header.
//
// Lifetimes: a loaded module is never unloaded, so every `ModuleInfo`, `TypeInfo` and
// `MethodInfo` reached through the runtime stays valid, at the same address, until the
// process ends. Thread affinity: all accessors are const and may be called from any thread;
// what `Invoke` does on which thread is the invoked method's business.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"

namespace coderuntime {

class ModuleInfo;
class TypeInfo;

/// Who may call a method in the module's own language: the run-on-load scan takes both.
enum class Access { Public, NonPublic };

/// The marker of a static method that runs, without arguments, right after its module is
/// loaded. The load phase is carried for authors who share code with built-in start-up
/// hooks; the runtime does not look at it.
struct RuntimeInitializeOnLoadMethod {
    /// When built-in start-up code of the same name would run.
    enum class LoadType { AfterSceneLoad, BeforeSceneLoad, AfterAssembliesLoaded, BeforeSplashScreen };
    /// The load phase the author asked for (not looked at by the runtime).
    LoadType loadType = LoadType::AfterSceneLoad;
};

/// What an invoker hands back for a method that returns an `async::Task`: the running
/// operation, its value (empty for `Task<void>`) boxed in `std::any`.
struct AsyncOperation {
    /// Takes the running operation.
    explicit AsyncOperation(async::Task<std::any> task) : Task(std::move(task)) {}
    /// The operation; await it (once at a time) for the method's value.
    async::Task<std::any> Task;
};

/// A method declared on a type. `Invoke` converts each argument out of its `std::any` into
/// the parameter's type (exactly: an `int` argument does not feed a `long` parameter) and
/// boxes the result: empty for void, the value for a value, and a
/// `std::shared_ptr<AsyncOperation>` for a method that returns `async::Task<T>`.
class MethodInfo {
public:
    /// Calls the method on `target` with `args` and boxes its result.
    using Invoker = std::function<std::any(void* target, std::span<std::any> args)>;

    /// Describes a method (TypeBuilder builds these).
    MethodInfo(std::string name, bool isStatic, Access access, std::string returnTypeName, bool returnsTask,
               std::size_t parameterCount, Invoker invoker, std::vector<std::any> attributes);

    /// The method's name as the module gave it.
    const std::string& Name() const { return _name; }
    /// True for a static method (no target).
    bool IsStatic() const { return _isStatic; }
    /// True for Access::Public, false for Access::NonPublic.
    bool IsPublic() const { return _access == Access::Public; }
    /// The demangled C++ return type: "void", "int", "async::Task<int>".
    const std::string& ReturnTypeName() const { return _returnTypeName; }
    /// True when the method returns an `async::Task` (what `InvokeAsync` awaits).
    bool ReturnsTask() const { return _returnsTask; }
    /// The number of arguments Invoke takes.
    std::size_t ParameterCount() const { return _parameterCount; }
    /// The type that declares the method (set when its module registers).
    const TypeInfo* DeclaringType() const { return _declaringType; }

    /// The method's attributes in the order they were attached.
    const std::vector<std::any>& Attributes() const { return _attributes; }
    /// The first attribute of class A, or nullptr.
    template <class A>
    const A* GetAttribute() const {
        return FindAttribute<A>(_attributes);
    }
    /// True when an attribute of class A is attached.
    template <class A>
    bool HasAttribute() const {
        return GetAttribute<A>() != nullptr;
    }

    /// Calls the method. `target` is the instance for an instance method (a pointer to
    /// the declaring C++ class) and ignored for a static one. Throws InvocationException
    /// for a wrong argument count or type, or a null target of an instance method; the
    /// method's own errors pass through unchanged.
    std::any Invoke(void* target, std::span<std::any> args) const;

    /// The first attribute of class A in `attributes`, or nullptr.
    template <class A>
    static const A* FindAttribute(const std::vector<std::any>& attributes) {
        for (const std::any& attribute : attributes) {
            if (const A* found = std::any_cast<A>(&attribute))
                return found;
        }
        return nullptr;
    }

private:
    friend class TypeInfo;

    std::string _name;
    bool _isStatic;
    Access _access;
    std::string _returnTypeName;
    bool _returnsTask;
    std::size_t _parameterCount;
    Invoker _invoker;
    std::vector<std::any> _attributes;
    const TypeInfo* _declaringType = nullptr;
};

/// A type of a module: its simple name ("GameEntry"), its full name ("Hotfix.GameEntry",
/// the key of type lookup), the methods declared on it in declaration order, and its
/// attributes. Base classes are not described: methods and attributes are the type's own.
class TypeInfo {
public:
    /// Describes a type (ModuleBuilder::AddType builds these).
    TypeInfo(std::string name, std::string fullName, std::vector<std::any> attributes);
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    /// The simple name: "GameEntry".
    const std::string& Name() const { return _name; }
    /// The full name, the key of type lookup: "Hotfix.GameEntry".
    const std::string& FullName() const { return _fullName; }
    /// The module that defines the type (null until its module registers).
    const ModuleInfo* Module() const { return _module; }
    /// Declared methods, static and instance, public and non-public, in declaration order.
    const std::vector<std::unique_ptr<MethodInfo>>& Methods() const { return _methods; }
    /// The declared static methods, public and non-public, in declaration order.
    std::vector<const MethodInfo*> StaticMethods() const;
    /// The first declared method of that name, or nullptr.
    const MethodInfo* GetMethod(std::string_view name) const;

    /// The type's own attributes in the order they were attached.
    const std::vector<std::any>& Attributes() const { return _attributes; }
    /// The first attribute of class A attached to this type, or nullptr.
    template <class A>
    const A* GetAttribute() const {
        return MethodInfo::FindAttribute<A>(_attributes);
    }

    /// Adds a method (used while describing the type).
    MethodInfo& AddMethod(std::unique_ptr<MethodInfo> method);
    /// Adds an attribute (used while describing the type).
    void AddAttribute(std::any attribute) { _attributes.push_back(std::move(attribute)); }

private:
    friend class ModuleInfo;

    std::string _name;
    std::string _fullName;
    std::vector<std::any> _attributes;
    std::vector<std::unique_ptr<MethodInfo>> _methods;
    const ModuleInfo* _module = nullptr;
};

/// A module ("assembly"): its name, version and types in the module's order. Built-in
/// modules are the host's own libraries; the others were loaded from bytes.
class ModuleInfo {
public:
    /// A module of `types` (the runtime builds these when a module registers).
    ModuleInfo(std::string name, std::string version, std::vector<TypeInfo*> types, bool builtin);
    ModuleInfo(const ModuleInfo&) = delete;
    ModuleInfo& operator=(const ModuleInfo&) = delete;

    /// The module's name: "Hotfix".
    const std::string& Name() const { return _name; }
    /// The module's version: "1.0.0.0".
    const std::string& Version() const { return _version; }
    /// The display name: "Hotfix, Version=1.0.0.0".
    std::string FullName() const;
    /// True for a library of the host, false for a module loaded from bytes.
    bool IsBuiltin() const { return _builtin; }
    /// The module's types in the module's order.
    const std::vector<TypeInfo*>& Types() const { return _types; }
    /// The module's type of that full name, or nullptr.
    const TypeInfo* GetType(std::string_view fullName) const;

private:
    std::string _name;
    std::string _version;
    std::vector<TypeInfo*> _types;
    bool _builtin;
};

}  // namespace coderuntime
