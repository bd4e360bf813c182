// Attribute lookup on the type descriptors of code modules (see CommonUtils::GetType).
//
//   const auto* tag = TypeExtension::GetCustomAttribute<SceneTag>(CommonUtils::GetType("Hotfix.Lobby"));
//
// Thread affinity: any thread (descriptors are immutable).
#pragma once

#include "platform/coderuntime/TypeInfo.h"
#include "zelk/core/base/Exception.h"

namespace zelk::core {

class TypeExtension {
public:
    /// The first attribute of class T attached directly to `type` (base types are not
    /// described, so not searched), or nullptr when there is none. ArgumentNullException
    /// for a null type.
    template <class T>
    static const T* GetCustomAttribute(const coderuntime::TypeInfo* type) {
        if (type == nullptr)
            throw ArgumentNullException("type");
        return type->GetAttribute<T>();
    }
};

}  // namespace zelk::core
