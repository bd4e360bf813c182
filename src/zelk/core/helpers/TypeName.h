// The fully qualified name of a C++ type, taken from the compiler at compile time:
// TypeName<game::EColor>() == "game::EColor". Registries keyed by type name (enumerations
// of hot-update code, for instance) use it so that a type and its registration always
// agree on the name, however the type was spelled at the registration site.
#pragma once

#include <string_view>

namespace zelk::core {

template <class T>
constexpr std::string_view TypeName() noexcept {
    // GCC: "... TypeName() [with T = game::EColor; std::string_view = ...]"
    // Clang: "... TypeName() [T = game::EColor]"
    constexpr std::string_view pretty = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "T = ";
    constexpr size_t begin = pretty.find(marker) + marker.size();
    constexpr size_t end = pretty.find_first_of(";]", begin);
    return pretty.substr(begin, end - begin);
}

}  // namespace zelk::core
