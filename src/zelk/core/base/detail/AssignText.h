// Copies short texts into a std::string without the compiler's inline small-copy
// expansion of std::string::assign (a `rep movs`, slow for a few bytes on current CPUs):
// table cells and binary strings are mostly under 16 bytes and copied millions of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zelk::core::detail {

/// `out = std::string_view(data, size)`, reusing out's buffer.
inline void AssignText(std::string& out, const char* data, size_t size) {
    if (size > 16) {
        out.assign(data, size);
        return;
    }
    out.resize(size);
    char* dst = out.data();
    if (size >= 8) {
        uint64_t head;
        uint64_t tail;
        std::memcpy(&head, data, 8);
        std::memcpy(&tail, data + size - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + size - 8, &tail, 8);
    } else if (size >= 4) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, data, 4);
        std::memcpy(&tail, data + size - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + size - 4, &tail, 4);
    } else {
        for (size_t i = 0; i < size; ++i) dst[i] = data[i];
    }
}

}  // namespace zelk::core::detail
