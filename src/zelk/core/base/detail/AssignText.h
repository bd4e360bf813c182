// Copies short texts into a std::string without the compiler's inline small-copy
// expansion of std::string::assign (a `rep movs`, slow for a few bytes on current CPUs):
// table cells and binary strings are mostly under 16 bytes and copied millions of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zelk::core::detail {

// Copies 1 to 2 words' worth of bytes (Word <= size <= 2 * sizeof(Word)) with two
// possibly overlapping word moves.
template <class Word>
inline void CopyTwoWords(char* dst, const char* src, size_t size) {
    Word head;
    Word tail;
    std::memcpy(&head, src, sizeof(Word));
    std::memcpy(&tail, src + size - sizeof(Word), sizeof(Word));
    std::memcpy(dst, &head, sizeof(Word));
    std::memcpy(dst + size - sizeof(Word), &tail, sizeof(Word));
}

/// `out = std::string_view(data, size)`, reusing out's buffer.
inline void AssignText(std::string& out, const char* data, size_t size) {
    if (size > 16) {
        out.assign(data, size);
        return;
    }
    out.resize(size);
    char* dst = out.data();
    if (size >= 8) {
        CopyTwoWords<uint64_t>(dst, data, size);
    } else if (size >= 4) {
        CopyTwoWords<uint32_t>(dst, data, size);
    } else {
        for (size_t i = 0; i < size; ++i)
            dst[i] = data[i];
    }
}

}  // namespace zelk::core::detail
