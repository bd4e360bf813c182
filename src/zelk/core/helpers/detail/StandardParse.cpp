/*
 * Out-of-line half of the scalar parses, holding the parts that need no template on the number
 * type. The float parse asks it which way an out-of-range text went, and the throwing number parse
 * hands it a failed result to turn into an exception. Booleans and characters are parsed here in
 * full, each by a Try function that reports failure through its return value and a throwing
 * wrapper built on it.
 */
#include "zelk/core/helpers/detail/StandardParse.h"

#include <string>

#include "zelk/core/helpers/detail/Utf8.h"

namespace zelk::core::detail {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The exponent after 'e' / 'E', clamped far beyond any floating-point range.
long ExponentOf(std::string_view text, size_t at) {
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long exponent = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        // Further digits are still consumed but no longer added, so the value stays below 10000000
        // and cannot overflow: e99999999 yields 9999999.
        if (exponent < 1000000)
            exponent = exponent * 10 + (text[at] - '0');
    }
    return negative ? -exponent : exponent;
}

}  // namespace

// Compares powers of ten without computing the value. 12.5e400 has two integer digits, so order 1
// plus 400 is positive: overflow. 0.003e-400 has two zeros after the point, so order -3 minus 400
// is negative: underflow. The caller has already removed white space and a leading plus.
bool IsOverflowMagnitude(std::string_view text) noexcept {
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    long integerDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        ++integerDigits;
    long leadingFractionZeros = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Zeros after the point shift the first significant digit only when no integer digit came
        // before it.
        if (integerDigits == 0) {
            for (; i < text.size() && text[i] == '0'; ++i)
                ++leadingFractionZeros;
        }
        // The remaining digits do not affect the order, but must be passed to reach the exponent.
        while (i < text.size() && IsDigit(text[i]))
            ++i;
    }
    const long exponent = i < text.size() && (text[i] == 'e' || text[i] == 'E') ? ExponentOf(text, i + 1) : 0;
    // Decimal order of magnitude of the first significant digit.
    const long order = integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1);
    return order + exponent > 0;
}

void ThrowNumberError(NumberParseResult result, std::string_view text, std::string_view typeName) {
    if (result == NumberParseResult::Overflow) {
        throw OverflowException("Value " + QuoteInput(text) + " was either too large or too small for " +
                                std::string(typeName) + ".");
    }
    throw FormatException("The input string " + QuoteInput(text) + " was not in a correct format for " +
                          std::string(typeName) + ".");
}

bool TryParseBoolean(std::string_view text, bool& value) noexcept {
    const auto equalsIgnoringCase = [](std::string_view a, std::string_view lowerWord) {
        if (a.size() != lowerWord.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
            if (c != lowerWord[i])
                return false;
        }
        return true;
    };
    text = TrimNumberWhite(text);
    // On failure value is left false, so only the return value tells "false" from unrecognized
    // text.
    value = equalsIgnoringCase(text, "true");
    return value || equalsIgnoringCase(text, "false");
}

bool ParseBoolean(std::string_view text) {
    bool value = false;
    if (!TryParseBoolean(text, value)) {
        throw FormatException("String " + QuoteInput(text) + " was not recognized as a valid Boolean.");
    }
    return value;
}

bool TryParseChar16(std::string_view text, char16_t& value) noexcept {
    value = 0;
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, codePoint);
    // Rejects empty text, trailing bytes, and code points that would need a surrogate pair. White
    // space is not trimmed, so a single space is a valid character.
    if (length == 0 || length != text.size() || codePoint > 0xFFFF)
        return false;
    // A lone bad byte also decodes as U+FFFD with the full length; only the real three-byte
    // encoding of that character is accepted.
    if (codePoint == 0xFFFD && text != "\xEF\xBF\xBD")
        return false;
    value = static_cast<char16_t>(codePoint);
    return true;
}

char16_t ParseChar16(std::string_view text) {
    char16_t value = 0;
    if (!TryParseChar16(text, value)) {
        throw FormatException("String " + QuoteInput(text) + " must be exactly one character long.");
    }
    return value;
}

}  // namespace zelk::core::detail
