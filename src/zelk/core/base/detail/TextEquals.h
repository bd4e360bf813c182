// Ordinal equality of short texts (names of enumeration members) with one branch on the
// result instead of one per byte: up to 16 bytes are compared as two possibly overlapping
// words, longer texts by the library. ShortTextKey makes such a text a fixed-size key, so
// that one text can be compared with many without a branch per comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zelk::core::detail {

inline bool TextEquals(std::string_view a, std::string_view b) noexcept {
    const size_t size = a.size();
    if (size != b.size())
        return false;
    const auto differ = [&a, &b, size](auto word) {
        decltype(word) a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), sizeof word);
        std::memcpy(&a1, a.data() + size - sizeof word, sizeof word);
        std::memcpy(&b0, b.data(), sizeof word);
        std::memcpy(&b1, b.data() + size - sizeof word, sizeof word);
        return ((a0 ^ b0) | (a1 ^ b1)) != 0;
    };
    if (size >= 8)
        return size <= 16 ? !differ(uint64_t{}) : a == b;
    if (size >= 4)
        return !differ(uint32_t{});
    if (size >= 2)
        return !differ(uint16_t{});
    return size == 0 || a[0] == b[0];
}

/// The texts of at most kShortTextMax bytes as fixed-size keys: two texts of that length
/// are equal exactly when their keys are.
inline constexpr size_t kShortTextMax = 16;
struct ShortTextKey {
    uint64_t head = 0;
    uint64_t tail = 0;
    uint64_t size = ~uint64_t{0};  // no text's: the key of a text too long to have one
};

/// The key of `text`, which has at most kShortTextMax bytes; the bytes are covered by two
/// possibly overlapping words.
inline ShortTextKey ShortTextKeyOf(std::string_view text) noexcept {
    ShortTextKey key;
    const size_t size = text.size();
    key.size = size;
    if (size >= 8) {
        std::memcpy(&key.head, text.data(), 8);
        std::memcpy(&key.tail, text.data() + size - 8, 8);
    } else if (size >= 4) {
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, text.data(), 4);
        std::memcpy(&tail, text.data() + size - 4, 4);
        key.head = head;
        key.tail = tail;
    } else if (size > 0) {
        const auto byte = [&text](size_t at) { return uint64_t{static_cast<unsigned char>(text[at])}; };
        key.head = byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
    }
    return key;
}

}  // namespace zelk::core::detail
