// Range-checked reads of JSON numbers. Converting a number that its target type cannot
// hold is undefined behaviour (7e77 to int, -1.5 to size_t, 1e300 to float), so values
// read from documents go through `NumberAs`: an integral type takes a number whose value,
// truncated toward zero, it holds; a floating type one within its finite range.
// Any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace engine::detail {

/// The number `j` as T; empty when `j` is not a number or T cannot hold its value.
template <class T, class Json>
std::optional<T> NumberAs(const Json& j) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    // `is_number_integer` is also true for unsigned numbers: test those first.
    if (j.is_number_unsigned() || j.is_number_integer()) {
        const auto in = [](auto v) -> std::optional<T> {
            if constexpr (std::is_integral_v<T>) {
                if (!std::in_range<T>(v))
                    return std::nullopt;
            }
            return static_cast<T>(v);
        };
        return j.is_number_unsigned() ? in(j.template get<std::uint64_t>())
                                      : in(j.template get<std::int64_t>());
    }
    if (!j.is_number_float())
        return std::nullopt;
    const double v = j.template get<double>();
    if (!std::isfinite(v))
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(v);
    } else {
        // Both bounds are exact doubles: the minimum is 0 or -2^digits, the maximum + 1 is 2^digits.
        const double t = std::trunc(v);
        const double low = static_cast<double>(std::numeric_limits<T>::min());
        const double high = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (t < low || t >= high)
            return std::nullopt;
        return static_cast<T>(t);
    }
}

}  // namespace engine::detail
