// The standard scalar parses of the conversion code: numbers, booleans and characters.
// Numbers: optional white space, an optional sign, then for integers decimal digits only,
// for floating point the decimal and exponent forms and inf / infinity / nan (any letter
// case), then optional white space. Errors: FormatException for any other text,
// OverflowException for a value outside the type (floating point: a finite text whose
// magnitude overflows; underflow gives a signed zero). Stateless; safe from any thread.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "zelk/core/base/Exception.h"
#include "zelk/core/base/detail/NumberText.h"

namespace zelk::core::detail {

enum class NumberParseResult { Ok, Format, Overflow };

/// An arithmetic type the number parse serves: every integer and floating-point type but
/// bool and the character types.
template <class T>
concept ParsableNumber = (std::integral<T> || std::floating_point<T>)&&!std::same_as<T, bool> &&
                         !std::same_as<T, char> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                         !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

template <class T>
constexpr std::string_view NumberTypeName() {
    if constexpr (std::floating_point<T>) {
        return sizeof(T) == 4 ? "float" : sizeof(T) == 8 ? "double" : "long double";
    } else if constexpr (std::is_signed_v<T>) {
        return sizeof(T) == 1   ? "int8_t"
               : sizeof(T) == 2 ? "int16_t"
               : sizeof(T) == 4 ? "int32_t"
                                : "int64_t";
    } else {
        return sizeof(T) == 1   ? "uint8_t"
               : sizeof(T) == 2 ? "uint16_t"
               : sizeof(T) == 4 ? "uint32_t"
                                : "uint64_t";
    }
}

/// Strips one leading '+' unless another sign follows it (which from_chars would accept).
constexpr bool StripPlus(std::string_view& text) noexcept {
    if (text.empty() || text.front() != '+')
        return true;
    text.remove_prefix(1);
    return text.empty() || (text.front() != '+' && text.front() != '-');
}

/// Exact fast path for the common cell: decimal digits, a leading '-' for signed types,
/// few enough digits that no overflow is possible. False for any other text, which then
/// takes the full parse (with the same result for the texts accepted here).
template <std::integral T>
inline bool ParsePlainInteger(std::string_view text, T& value) noexcept {
    using U = std::make_unsigned_t<T>;
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = std::is_signed_v<T> && p != end && *p == '-';
    p += negative;
    const auto digits = static_cast<size_t>(end - p);
    if (digits == 0 || digits > static_cast<size_t>(std::numeric_limits<T>::digits10))
        return false;
    U magnitude = 0;
    for (; p != end; ++p) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (digit > 9)
            return false;
        magnitude = static_cast<U>(magnitude * 10 + digit);
    }
    value = negative ? static_cast<T>(U{0} - magnitude) : static_cast<T>(magnitude);
    return true;
}

template <std::integral T>
NumberParseResult ParseIntegerText(std::string_view text, T& value) noexcept {
    using U = std::make_unsigned_t<T>;
    if (ParsePlainInteger(text, value))
        return NumberParseResult::Ok;
    value = T{};
    text = TrimNumberWhite(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    } else if (!StripPlus(text)) {
        return NumberParseResult::Format;
    }
    if (text.empty())
        return NumberParseResult::Format;
    U magnitude{};
    bool overflow = false;
    for (const char c : text) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        if (digit > 9)
            return NumberParseResult::Format;  // malformed wins over out of range
        overflow |= __builtin_mul_overflow(magnitude, U{10}, &magnitude);
        overflow |= __builtin_add_overflow(magnitude, static_cast<U>(digit), &magnitude);
    }
    if (overflow)
        return NumberParseResult::Overflow;
    if constexpr (std::is_signed_v<T>) {
        const U limit = static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
        if (magnitude > limit)
            return NumberParseResult::Overflow;
        value = negative ? static_cast<T>(U{0} - magnitude) : static_cast<T>(magnitude);
    } else {
        if (negative && magnitude != 0)
            return NumberParseResult::Overflow;
        value = static_cast<T>(magnitude);
    }
    return NumberParseResult::Ok;
}

/// For a finite decimal text that from_chars reported out of range: true when it is too
/// large (overflow), false when too small (underflow to zero).
bool IsOverflowMagnitude(std::string_view text) noexcept;

/// Exact fast path for plain decimals ("-12.5"): with few enough digits the integer of
/// the digits and the power of ten are both exact in T, so one division is correctly
/// rounded. False for any other text, which then takes the full parse.
template <std::floating_point T>
inline bool ParseShortDecimal(std::string_view text, T& value) noexcept {
    // Digits and powers of ten exact in T: 2^24 and 10^10 for float, 2^53 and 10^22 for double.
    constexpr size_t kMaxDigits = sizeof(T) == 4 ? 7 : 15;
    constexpr size_t kMaxScale = sizeof(T) == 4 ? 10 : 22;
    static constexpr T kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const auto isDigit = [](char c) {
        return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') <= 9;
    };
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative;
    // Wraps past 19 digits, but such texts are turned away below.
    uint64_t digits = 0;
    const char* const integerStart = p;
    for (; p != end && isDigit(*p); ++p)
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    size_t count = static_cast<size_t>(p - integerStart);
    size_t scale = 0;
    if (p != end && *p == '.') {
        const char* const fractionStart = ++p;
        for (; p != end && isDigit(*p); ++p)
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        scale = static_cast<size_t>(p - fractionStart);
        count += scale;
    }
    if (p != end || count == 0 || count > kMaxDigits || scale > kMaxScale)
        return false;
    const T magnitude = static_cast<T>(digits) / kPowers[scale];
    value = negative ? -magnitude : magnitude;
    return true;
}

template <std::floating_point T>
NumberParseResult ParseFloatText(std::string_view text, T& value) noexcept {
    value = T{};
    text = TrimNumberWhite(text);
    if (!StripPlus(text) || text.empty())
        return NumberParseResult::Format;
    if constexpr (sizeof(T) <= 8) {
        if (ParseShortDecimal(text, value))
            return NumberParseResult::Ok;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument || end != text.data() + text.size()) {
        value = T{};
        return NumberParseResult::Format;
    }
    if (error == std::errc::result_out_of_range) {
        if (IsOverflowMagnitude(text)) {
            value = T{};
            return NumberParseResult::Overflow;
        }
        value = text.front() == '-' ? -T{} : T{};
    }
    return NumberParseResult::Ok;
}

template <ParsableNumber T>
NumberParseResult ParseNumberText(std::string_view text, T& value) noexcept {
    if constexpr (std::floating_point<T>) {
        return ParseFloatText(text, value);
    } else {
        return ParseIntegerText(text, value);
    }
}

[[noreturn]] void ThrowNumberError(NumberParseResult result, std::string_view text,
                                   std::string_view typeName);

/// The short plain texts most cells hold, parsed inline; false sends the text to the full
/// parse, which gives the same value for them.
template <ParsableNumber T>
[[gnu::always_inline]] inline bool ParseNumberFast(std::string_view text, T& value) noexcept {
    if constexpr (std::integral<T>) {
        return ParsePlainInteger(text, value);
    } else if constexpr (sizeof(T) <= 8) {
        return ParseShortDecimal(text, value);
    } else {
        return false;
    }
}

template <ParsableNumber T>
[[gnu::noinline]] T ParseNumberFull(std::string_view text) {
    T value{};
    const NumberParseResult result = ParseNumberText(text, value);
    if (result != NumberParseResult::Ok)
        ThrowNumberError(result, text, NumberTypeName<T>());
    return value;
}

/// The value of `text`, or FormatException / OverflowException.
template <ParsableNumber T>
[[gnu::always_inline]] inline T ParseNumber(std::string_view text) {
    T value{};
    if (ParseNumberFast(text, value))
        return value;
    return ParseNumberFull<T>(text);
}

/// As ParseNumber; false (and zero) instead of an error.
template <ParsableNumber T>
bool TryParseNumber(std::string_view text, T& value) noexcept {
    if (ParseNumberFast(text, value))
        return true;
    return ParseNumberText(text, value) == NumberParseResult::Ok;
}

/// "true" or "false" in any letter case, white space around allowed; FormatException otherwise.
bool ParseBoolean(std::string_view text);
bool TryParseBoolean(std::string_view text, bool& value) noexcept;

/// Text of exactly one UTF-16 code unit (one character of the Basic Multilingual Plane);
/// FormatException otherwise.
char16_t ParseChar16(std::string_view text);
bool TryParseChar16(std::string_view text, char16_t& value) noexcept;

}  // namespace zelk::core::detail
