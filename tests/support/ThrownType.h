// Test helper: the type name of the error a call raises, for tables of cases that expect
// an exact error type. "" when nothing is thrown; the framework error's TypeName()
// ("FormatException", ...); "std::exception" for any other standard error.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "zelk/core/base/Exception.h"

namespace zelk::core::test {

template <class Fn>
std::string ThrownType(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (const Exception& e) {
        return std::string(e.TypeName());
    } catch (const std::exception&) {
        return "std::exception";
    }
    return "";
}

}  // namespace zelk::core::test
