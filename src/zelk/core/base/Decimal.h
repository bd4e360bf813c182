// A 128-bit decimal number: a 96-bit unsigned integer, a power-of-ten scale 0..28 and a
// sign, value = (-1)^sign * integer / 10^scale. It is the value of the binary table
// format's decimal field (four little-endian words: low, middle, high, flags) and can be
// parsed from and written as text without loss. No arithmetic: convert to double for that.
//
//   Decimal price = Decimal::Parse("19.90");   // integer 1990, scale 2
//   price.ToString();                          // "19.90" (trailing zeros are kept)
//   price.ToDouble();                          // 19.9
//   price == Decimal::Parse("19.9");           // true: equality compares values
//
// A value type; every operation is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zelk::core {

class Decimal {
public:
    static constexpr uint8_t kMaxScale = 28;  ///< The largest scale: at most 28 fractional digits.

    /// Zero.
    constexpr Decimal() = default;

    /// From the four words of the 128-bit layout. The flags word carries the scale in bits
    /// 16..23 and the sign in bit 31; every other bit must be zero and the scale at most
    /// 28, otherwise ArgumentException.
    static Decimal FromBits(uint32_t lo, uint32_t mid, uint32_t hi, uint32_t flags);
    /// As FromBits; false (and zero) for invalid flags.
    static bool TryFromBits(uint32_t lo, uint32_t mid, uint32_t hi, uint32_t flags, Decimal& value) noexcept;

    /// From an integer of at most 96 bits (only the low 96 bits of `integer` are used),
    /// a sign and a scale 0..28 (otherwise ArgumentOutOfRangeException).
    static Decimal FromParts(unsigned __int128 integer, bool negative, uint8_t scale);

    /// Decimal text: optional white space, an optional sign, digits with an optional
    /// decimal point, optional white space ("-12.50", "+3", ".5", "7."). Fractional digits
    /// beyond what 96 bits and scale 28 hold are rounded half to even. FormatException for
    /// other text, OverflowException when the integer part needs more than 96 bits.
    static Decimal Parse(std::string_view text);
    /// As Parse; false (and zero) instead of an error.
    static bool TryParse(std::string_view text, Decimal& value) noexcept;

    /// Bits 0..31 of the 96-bit integer.
    uint32_t Lo() const noexcept { return _lo; }
    /// Bits 32..63 of the 96-bit integer.
    uint32_t Mid() const noexcept { return _mid; }
    /// Bits 64..95 of the 96-bit integer.
    uint32_t Hi() const noexcept { return _hi; }
    /// The flags word: the scale in bits 16..23, the sign in bit 31, every other bit zero.
    uint32_t Flags() const noexcept { return _flags; }
    /// The number of fractional digits, 0..28.
    uint8_t Scale() const noexcept { return static_cast<uint8_t>(_flags >> 16); }
    /// True when the sign bit is set; a zero may carry it (-0 == 0 still holds).
    bool IsNegative() const noexcept { return (_flags & kSignBit) != 0; }
    /// True when the integer is 0, whatever the scale and sign.
    bool IsZero() const noexcept { return (_lo | _mid | _hi) == 0; }
    /// The 96-bit integer.
    unsigned __int128 Integer() const noexcept;

    /// Plain decimal text with exactly Scale() fractional digits; zero has no sign.
    std::string ToString() const;
    /// The nearest double (correctly rounded).
    double ToDouble() const;

    /// Numeric equality: 1.5 == 1.50 and -0 == 0.
    friend bool operator==(const Decimal& a, const Decimal& b) noexcept;
    /// Hash consistent with ==.
    size_t Hash() const noexcept;

private:
    static constexpr uint32_t kSignBit = 0x80000000u;
    static constexpr uint32_t kScaleMask = 0x00FF0000u;

    uint32_t _lo = 0;
    uint32_t _mid = 0;
    uint32_t _hi = 0;
    uint32_t _flags = 0;
};

}  // namespace zelk::core

// Lets a Decimal key an unordered container; equal values hash alike. Kept out of the API
// reference (a specialization in namespace std has no page of its own there).
/// @cond
template <>
struct std::hash<zelk::core::Decimal> {
    size_t operator()(const zelk::core::Decimal& value) const noexcept { return value.Hash(); }
};
/// @endcond
