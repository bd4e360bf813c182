/*
 * Implements the records of methods, types and modules that callers look up and invoke. Records
 * point upward through raw pointers: AddMethod links a method to its type, and the ModuleInfo
 * constructor links types to their module. Name lookups scan in stored order and return null when
 * nothing matches.
 */
#include "platform/coderuntime/TypeInfo.h"

#include "platform/coderuntime/CodeRuntimeException.h"

namespace coderuntime {

MethodInfo::MethodInfo(std::string name, bool isStatic, Access access, std::string returnTypeName,
                       bool returnsTask, std::size_t parameterCount, Invoker invoker,
                       std::vector<std::any> attributes)
    : _name(std::move(name)),
      _isStatic(isStatic),
      _access(access),
      _returnTypeName(std::move(returnTypeName)),
      _returnsTask(returnsTask),
      _parameterCount(parameterCount),
      _invoker(std::move(invoker)),
      _attributes(std::move(attributes)) {}

// Passes `target` and `args` on unchecked; the invokers made by TypeBuilder check them and throw
// InvocationException.
std::any MethodInfo::Invoke(void* target, std::span<std::any> args) const {
    if (!_invoker)
        throw InvocationException("Method " + _name + " has no invoker");
    return _invoker(target, args);
}

TypeInfo::TypeInfo(std::string name, std::string fullName, std::vector<std::any> attributes)
    : _name(std::move(name)), _fullName(std::move(fullName)), _attributes(std::move(attributes)) {}

std::vector<const MethodInfo*> TypeInfo::StaticMethods() const {
    std::vector<const MethodInfo*> result;
    for (const auto& method : _methods) {
        if (method->IsStatic())
            result.push_back(method.get());
    }
    return result;
}

// When methods share a name, the one added first is returned.
const MethodInfo* TypeInfo::GetMethod(std::string_view name) const {
    for (const auto& method : _methods) {
        if (method->Name() == name)
            return method.get();
    }
    return nullptr;
}

// The list holds owning pointers, so the returned reference stays valid as more methods are added.
// The method keeps `this`, so the type must stay at its address.
MethodInfo& TypeInfo::AddMethod(std::unique_ptr<MethodInfo> method) {
    method->_declaringType = this;
    _methods.push_back(std::move(method));
    return *_methods.back();
}

ModuleInfo::ModuleInfo(std::string name, std::string version, std::vector<TypeInfo*> types, bool builtin)
    : _name(std::move(name)), _version(std::move(version)), _types(std::move(types)), _builtin(builtin) {
    // The types are borrowed and keep a pointer to this object, so a copy or move of the module
    // would not update them.
    for (TypeInfo* type : _types)
        type->_module = this;
}

std::string ModuleInfo::FullName() const {
    return _name + ", Version=" + _version;
}

const TypeInfo* ModuleInfo::GetType(std::string_view fullName) const {
    for (const TypeInfo* type : _types) {
        if (type->FullName() == fullName)
            return type;
    }
    return nullptr;
}

}  // namespace coderuntime
