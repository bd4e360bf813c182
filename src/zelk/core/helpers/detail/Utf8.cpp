/*
 * Strict UTF-8 decoding and validation. The decoder takes one character at a time, using the lead
 * byte for the length and a per-lead range for the second byte. The validator skips ASCII in
 * blocks and calls the decoder for everything else, so both share one definition of well-formed
 * text.
 */
#include "zelk/core/helpers/detail/Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk::core::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Valid ranges of the second byte for each lead byte (the Unicode well-formed table).
bool SecondByteValid(unsigned char lead, unsigned char second) {
    // The narrowed ranges exclude overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4).
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;
        case 0xED:
            return second >= 0x80 && second <= 0x9F;
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;
        default:
            return IsContinuation(second);
    }
}

size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    // Continuation bytes, C0 and C1 (always overlong) and F5 upwards cannot start a character.
    return 0;
}

}  // namespace

size_t DecodeUtf8(std::string_view text, char32_t& codePoint) noexcept {
    if (text.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = SequenceLength(s[0]);
    // Set before the checks, so each early return below reports an ill-formed start.
    codePoint = kReplacement;
    if (length == 1) {
        codePoint = s[0];
        return 1;
    }
    if (length == 0)
        return 1;
    if (text.size() < 2 || !SecondByteValid(s[0], s[1]))
        return 1;
    size_t i = 2;
    for (; i < length; ++i) {
        // Returns the count of good bytes before the break, so E2 82 41 gives 2 and the 41 is left
        // to decode as its own character.
        if (i >= text.size() || !IsContinuation(s[i]))
            return i;
    }
    // The shift leaves only the payload bits of the lead byte, 0x0F for length 3. E2 82 AC builds
    // up as 0x2, 0x82, 0x20AC.
    char32_t value = s[0] & (0xFF >> (length + 1));
    for (i = 1; i < length; ++i)
        value = (value << 6) | (s[i] & 0x3F);
    codePoint = value;
    return length;
}

bool IsValidUtf8(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // ASCII runs, sixteen or eight bytes at a time.
#if defined(__SSE2__)
        while (i + 16 <= size &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) == 0) {
            i += 16;
        }
#endif
        while (i + 8 <= size) {
            uint64_t word;
            // memcpy allows the read at an unaligned address.
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t codePoint;
        const size_t length = DecodeUtf8(text.substr(i), codePoint);
        // U+FFFD may also be present in the input as a genuine character, EF BF BD, which is
        // valid. Testing length first keeps the reads of the next two bytes in bounds.
        if (codePoint == kReplacement &&
            !(length == 3 && s[i] == 0xEF && s[i + 1] == 0xBF && s[i + 2] == 0xBD)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace zelk::core::detail
