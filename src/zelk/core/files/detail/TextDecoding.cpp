/*
 * Matches the leading bytes against the known byte-order marks and sends what follows to the
 * matching converter. The UTF-16 and UTF-32 converters share one routine that assembles units in
 * either byte order, then let ICU produce the UTF-8. Other input is copied through without
 * validation.
 */
#include "zelk/core/files/detail/TextDecoding.h"

#include <unicode/unistr.h>

#include <vector>

namespace zelk::core::detail {
namespace {

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
    if (bytes.size() < mark.size())
        return false;
    size_t i = 0;
    for (uint8_t b : mark) {
        if (bytes[i++] != b)
            return false;
    }
    return true;
}

// Assembles little- or big-endian units of `width` bytes; a partial last unit is dropped
// and reported through `partial`.
template <class Unit>
std::vector<Unit> Units(std::span<const uint8_t> bytes, bool bigEndian, bool& partial) {
    constexpr size_t width = sizeof(Unit);
    std::vector<Unit> units(bytes.size() / width);
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t value = 0;
        for (size_t b = 0; b < width; ++b) {
            // The most significant byte must come first because value shifts left on each step:
            // little-endian 41 00 reads index 1, then index 0, giving 0x0041.
            const size_t at = bigEndian ? i * width + b : i * width + (width - 1 - b);
            value = value << 8 | bytes[at];
        }
        units[i] = static_cast<Unit>(value);
    }
    partial = bytes.size() % width != 0;
    return units;
}

std::string Utf16ToUtf8(std::span<const uint8_t> bytes, bool bigEndian) {
    bool partial = false;
    const auto units = Units<char16_t>(bytes, bigEndian, partial);
    icu::UnicodeString text(units.data(), static_cast<int32_t>(units.size()));
    // Stands in for the cut-off last unit: three bytes give one UTF-16 unit followed by U+FFFD.
    if (partial)
        text.append(static_cast<UChar32>(0xFFFD));
    std::string out;
    return text.toUTF8String(out);
}

std::string Utf32ToUtf8(std::span<const uint8_t> bytes, bool bigEndian) {
    bool partial = false;
    const auto units = Units<UChar32>(bytes, bigEndian, partial);
    icu::UnicodeString text = icu::UnicodeString::fromUTF32(units.data(), static_cast<int32_t>(units.size()));
    if (partial)
        text.append(static_cast<UChar32>(0xFFFD));
    std::string out;
    return text.toUTF8String(out);
}

}  // namespace

std::string DecodeText(std::span<const uint8_t> bytes) {
    // Must precede the UTF-16 little-endian test, whose mark FF FE is a prefix of this one;
    // otherwise this input would decode as UTF-16 beginning with a NUL.
    if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00}))
        return Utf32ToUtf8(bytes.subspan(4), false);
    if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF}))
        return Utf32ToUtf8(bytes.subspan(4), true);
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return Utf16ToUtf8(bytes.subspan(2), false);
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return Utf16ToUtf8(bytes.subspan(2), true);
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        bytes = bytes.subspan(3);
    return {bytes.begin(), bytes.end()};
}

}  // namespace zelk::core::detail
