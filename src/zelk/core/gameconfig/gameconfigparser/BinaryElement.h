// The element types of the binary table format, in the order in which the read and write
// dispatch tests them: bool, char16_t (a UTF-16 code unit), std::string, the signed and
// unsigned integers of 1, 2, 4 and 8 bytes, float, double and Decimal. Any other type is
// rejected when the code is compiled, so an unsupported field cannot reach a table file.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>

#include "zelk/core/base/Decimal.h"

namespace zelk::core {

namespace detail {
template <class T>
concept BinaryInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;
}  // namespace detail

template <class T>
concept BinaryElement = std::same_as<T, bool> || std::same_as<T, char16_t> || std::same_as<T, std::string> ||
    detail::BinaryInteger<T> || std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, Decimal>;

/// The fewest bytes one encoded value of T takes.
template <BinaryElement T>
constexpr size_t BinaryMinSize() {
    if constexpr (std::same_as<T, bool> || std::same_as<T, char16_t> || std::same_as<T, std::string>) {
        return 1;
    } else if constexpr (std::same_as<T, Decimal>) {
        return 16;
    } else {
        return sizeof(T);
    }
}

}  // namespace zelk::core
