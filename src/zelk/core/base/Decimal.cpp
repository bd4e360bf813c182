/*
 * Converts decimals between text, four 32-bit words and double, and compares them by value. Text
 * goes through `ParseCore`, which yields an integer, a sign and a scale that `FromParts` packs
 * into the words; `Parse` and `TryParse` differ only in how they report its errors. Equality and
 * hashing both reduce their operands with `Normalize`, and must keep doing so alike for equal
 * values to hash alike.
 */
#include "zelk/core/base/Decimal.h"

#include <charconv>

#include "zelk/core/base/Exception.h"
#include "zelk/core/base/detail/NumberText.h"

namespace zelk::core {
namespace {

using u128 = unsigned __int128;

// The largest 96-bit integer, 2^96 - 1. Working in 128 bits leaves room to multiply by 10 and add
// a digit before comparing with it.
constexpr u128 kMaxInteger = (static_cast<u128>(1) << 96) - 1;

enum class ParseError { None, Format, Overflow };

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accumulates fractional digits while they fit; the first digit that does not fit decides
// the rounding, together with any non-zero digit after it (round half to even).
struct FractionRounding {
    bool truncated = false;
    int firstDropped = 0;
    bool nonZeroAfter = false;

    void Drop(int digit) {
        if (!truncated) {
            truncated = true;
            firstDropped = digit;
        } else if (digit != 0) {
            nonZeroAfter = true;
        }
    }
    // Exactly half goes to the even neighbour: with a 5 dropped and nothing but zeros after it, a
    // kept integer ending in 2 stays and one ending in 3 becomes 4. A later non-zero digit means
    // more than half, so it rounds up either way.
    bool RoundsUp(u128 integer) const {
        if (!truncated || firstDropped < 5)
            return false;
        return firstDropped > 5 || nonZeroAfter || (integer & 1) != 0;
    }
};

ParseError ParseCore(std::string_view text, u128& integer, bool& negative, uint8_t& scale) {
    text = detail::TrimNumberWhite(text);
    integer = 0;
    scale = 0;
    negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t i = 0;
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        anyDigit = true;
        integer = integer * 10 + static_cast<unsigned>(text[i] - '0');
        // Returns before the rest is looked at, so an oversized integer part followed by stray
        // characters reports overflow, not a format error.
        if (integer > kMaxInteger)
            return ParseError::Overflow;
    }
    FractionRounding rounding;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            anyDigit = true;
            const int digit = text[i] - '0';
            const u128 next = integer * 10 + static_cast<unsigned>(digit);
            // Once one digit is dropped, all later ones must be too. A small digit might still fit
            // after a larger one did not, but appending it would put it in the wrong decimal
            // place.
            if (!rounding.truncated && scale < Decimal::kMaxScale && next <= kMaxInteger) {
                integer = next;
                ++scale;
            } else {
                rounding.Drop(digit);
            }
        }
    }
    // Rejects text without digits, such as "", "-" or ".", and anything left over after the
    // number.
    if (!anyDigit || i != text.size())
        return ParseError::Format;
    if (rounding.RoundsUp(integer)) {
        ++integer;
        if (integer > kMaxInteger) {
            // Rounding up has passed 96 bits. With no fractional digit to give up the value cannot
            // be held; otherwise one is removed, rounding the integer to a tenth and lowering the
            // scale by one, which keeps the magnitude.
            if (scale == 0)
                return ParseError::Overflow;
            integer = (integer + 5) / 10;
            --scale;
        }
    }
    return ParseError::None;
}

// Strips trailing fractional zeros, so 150 at scale 2 becomes 15 at scale 1. It stops at scale 0:
// 100 at scale 1 becomes 10, not 1.
void Normalize(u128& integer, uint8_t& scale) {
    while (scale > 0 && integer % 10 == 0) {
        integer /= 10;
        --scale;
    }
}

}  // namespace

Decimal Decimal::FromBits(uint32_t lo, uint32_t mid, uint32_t hi, uint32_t flags) {
    Decimal value;
    if (!TryFromBits(lo, mid, hi, flags, value)) {
        throw ArgumentException("Decimal flags must hold only a scale of 0 to 28 and a sign.");
    }
    return value;
}

bool Decimal::TryFromBits(uint32_t lo, uint32_t mid, uint32_t hi, uint32_t flags, Decimal& value) noexcept {
    // Cleared first, so a rejected flags word leaves zero in `value`.
    value = Decimal();
    // The scale field is eight bits wide and can hold up to 255, so passing the mask is not
    // enough: 0x001D0000 has only permitted bits but means scale 29 and is refused.
    if ((flags & ~(kSignBit | kScaleMask)) != 0 || ((flags & kScaleMask) >> 16) > kMaxScale)
        return false;
    value._lo = lo;
    value._mid = mid;
    value._hi = hi;
    value._flags = flags;
    return true;
}

Decimal Decimal::FromParts(unsigned __int128 integer, bool negative, uint8_t scale) {
    if (scale > kMaxScale)
        throw ArgumentOutOfRangeException("Decimal scale must be between 0 and 28.");
    Decimal value;
    value._lo = static_cast<uint32_t>(integer);
    value._mid = static_cast<uint32_t>(integer >> 32);
    value._hi = static_cast<uint32_t>(integer >> 64);
    // `IsZero` reads the three words, so they must be set before this line. A negative zero loses
    // its sign here, whereas `TryFromBits` keeps it.
    value._flags = (static_cast<uint32_t>(scale) << 16) | (negative && !value.IsZero() ? kSignBit : 0u);
    return value;
}

Decimal Decimal::Parse(std::string_view text) {
    u128 integer = 0;
    bool negative = false;
    uint8_t scale = 0;
    switch (ParseCore(text, integer, negative, scale)) {
        case ParseError::Format:
            throw FormatException("The input string " + detail::QuoteInput(text) +
                                  " was not in a correct format.");
        case ParseError::Overflow:
            throw OverflowException("Value " + detail::QuoteInput(text) +
                                    " was either too large or too small for a Decimal.");
        case ParseError::None:
            break;
    }
    return FromParts(integer, negative, scale);
}

bool Decimal::TryParse(std::string_view text, Decimal& value) noexcept {
    u128 integer = 0;
    bool negative = false;
    uint8_t scale = 0;
    value = Decimal();
    if (ParseCore(text, integer, negative, scale) != ParseError::None)
        return false;
    // Cannot throw inside this noexcept function, because `ParseCore` never lets the scale exceed
    // 28.
    value = FromParts(integer, negative, scale);
    return true;
}

unsigned __int128 Decimal::Integer() const noexcept {
    return (static_cast<u128>(_hi) << 64) | (static_cast<u128>(_mid) << 32) | _lo;
}

std::string Decimal::ToString() const {
    // Enough room: 96 bits need at most 29 digits, and the padding below stops at 29 for scale 28.
    char digits[40];
    size_t count = 0;
    // Digits come out lowest first; the `count == 0` test makes zero yield one digit.
    for (u128 rest = Integer(); rest != 0 || count == 0; rest /= 10) {
        digits[count++] = static_cast<char>('0' + static_cast<int>(rest % 10));
    }
    const size_t scale = Scale();
    // Pads until a digit stands before the point: 5 at scale 2 has one digit, grows to three and
    // prints as "0.05".
    while (count <= scale)
        digits[count++] = '0';
    std::string text;
    text.reserve(count + 2);
    if (IsNegative() && !IsZero())
        text += '-';
    for (size_t i = count; i-- > 0;) {
        text += digits[i];
        if (i == scale && scale != 0)
            text += '.';
    }
    return text;
}

double Decimal::ToDouble() const {
    // Going through text leaves the rounding to one `from_chars` call, where dividing the integer
    // by a power of ten could round more than once.
    const std::string text = ToString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool operator==(const Decimal& a, const Decimal& b) noexcept {
    // Zeros are settled before the signs are compared, so that -0 equals 0.
    if (a.IsZero() || b.IsZero())
        return a.IsZero() && b.IsZero();
    if (a.IsNegative() != b.IsNegative())
        return false;
    unsigned __int128 ia = a.Integer();
    unsigned __int128 ib = b.Integer();
    uint8_t sa = a.Scale();
    uint8_t sb = b.Scale();
    Normalize(ia, sa);
    Normalize(ib, sb);
    return ia == ib && sa == sb;
}

size_t Decimal::Hash() const noexcept {
    // Every zero hashes to 0 whatever its sign or scale, matching `==`.
    if (IsZero())
        return 0;
    unsigned __int128 integer = Integer();
    uint8_t scale = Scale();
    Normalize(integer, scale);
    const uint64_t low = static_cast<uint64_t>(integer);
    const uint64_t high = static_cast<uint64_t>(integer >> 64);
    uint64_t h = low * 0x9E3779B97F4A7C15ull;
    // Scale and sign are mixed in as well, so 15, 1.5 and -1.5 feed different inputs to the hash.
    h ^= (high + (static_cast<uint64_t>(scale) << 40) + (IsNegative() ? 1ull << 63 : 0)) *
         0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace zelk::core
