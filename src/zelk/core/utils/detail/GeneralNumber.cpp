/*
 * Builds the text in two stages: Decompose cuts a magnitude into its significant digits and a
 * decimal exponent, then FormatGeneral places the point or hands the exponent to AppendExponent.
 * FormatGeneral answers NaN, infinities and zero itself and strips the sign, so Decompose sees
 * only finite, positive values. The functions share no state.
 */
#include "zelk/core/utils/detail/GeneralNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace zelk::core::detail {
namespace {

// Whole numbers with up to this many digits print without exponent.
constexpr int kMinFixedDigits = 15;
// Values below 10^-4 switch to scientific notation.
constexpr int kMinScale = -3;

struct ShortestDigits {
    std::string digits;  // significant digits, no leading or trailing zeros
    int exponent = 0;    // value = d.ddd x 10^exponent
};

ShortestDigits Decompose(double magnitude) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific).ptr;
    const std::string_view text(buf, static_cast<size_t>(end - buf));
    const size_t e = text.find('e');
    ShortestDigits out;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            out.digits += c;
    }
    while (out.digits.size() > 1 && out.digits.back() == '0')
        out.digits.pop_back();
    // atoi accepts the sign and leading zero that to_chars writes, so "-05" becomes -5.
    out.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return out;
}

void AppendExponent(std::string& out, int exponent) {
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    const std::string digits = std::to_string(std::abs(exponent));
    if (digits.size() < 2)
        out += '0';
    out += digits;
}

}  // namespace

std::string FormatGeneral(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // signbit also catches negative zero, which a comparison with 0 would miss; it prints as "-0".
    std::string out = std::signbit(value) ? "-" : "";
    if (value == 0)
        return out + "0";
    const ShortestDigits d = Decompose(std::fabs(value));
    const int count = static_cast<int>(d.digits.size());
    const int scale = d.exponent + 1;  // digits before the decimal point
    // The limit grows with the digit count, so a 16-digit whole number without trailing zeros
    // stays fixed, while 1e15 (one digit, scale 16) becomes 1E+15. At the low end 0.0001 has scale
    // -3 and stays fixed.
    if (scale > std::max(count, kMinFixedDigits) || scale < kMinScale) {
        out += d.digits[0];
        if (count > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        AppendExponent(out, d.exponent);
    } else if (scale <= 0) {
        // 0.00015 has digits "15" and scale -3, so three zeros go between the point and the
        // digits.
        out += "0.";
        out.append(static_cast<size_t>(-scale), '0');
        out += d.digits;
    } else if (scale >= count) {
        out += d.digits;
        out.append(static_cast<size_t>(scale - count), '0');
    } else {
        out.append(d.digits, 0, static_cast<size_t>(scale));
        out += '.';
        out.append(d.digits, static_cast<size_t>(scale));
    }
    return out;
}

}  // namespace zelk::core::detail
