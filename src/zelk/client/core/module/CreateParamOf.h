// Reads a module's creation parameter: an empty any stands for the defaults, anything
// else must be the module's own CreateParam.
//
//   void OnCreate(const std::any& createParam) override {
//       const CreateParam param = CreateParamOf<CreateParam>(createParam, "LogService");
//
// Thread affinity: any (it only reads its argument).
#pragma once

#include <any>
#include <string>
#include <string_view>

#include "zelk/core/base/Exception.h"

namespace zelk::client {

/// A default-constructed P for an empty parameter, a copy of the P it holds otherwise.
/// ArgumentException "<module> expects a <module>::CreateParam" for any other content.
template <class P>
P CreateParamOf(const std::any& createParam, std::string_view moduleName) {
    if (!createParam.has_value())
        return P{};
    if (const auto* given = std::any_cast<P>(&createParam))
        return *given;
    throw core::ArgumentException(std::string(moduleName) + " expects a " + std::string(moduleName) +
                                  "::CreateParam");
}

}  // namespace zelk::client
