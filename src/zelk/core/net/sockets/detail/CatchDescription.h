// The description of an error caught on a socket path: prefix + the error's message + a
// line feed + its stack trace, e.g. "Receive Catch Exception: Negative ...\n<frames>".
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "zelk/core/base/Exception.h"

namespace zelk::core::detail {

inline std::string CatchDescription(std::string_view prefix, const std::exception_ptr& error) {
    std::string text(prefix);
    text += ExceptionMessage(error);
    text += '\n';
    text += ExceptionStackTrace(error);
    return text;
}

}  // namespace zelk::core::detail
