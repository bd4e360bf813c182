// Test helpers: deterministic corrupt variants of a valid input (a few bytes overwritten,
// then cut at a random length), for checking that a parser fails only with its own
// errors and never reads outside its input (the sanitizers watch the reads); and a
// hostile JSON document nested deeper than any real one.
//
//   ForEachCorruptVariant(validBytes, 500, [](const std::vector<uint8_t>& bytes) { Parse(bytes); });
//   const std::string deep = NestedJsonArrays(100000);   // [[[...]]], 200 KB
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::core::test {

template <class Fn>
void ForEachCorruptVariant(const std::vector<uint8_t>& valid, int count, Fn&& use) {
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < count; ++round) {
        std::vector<uint8_t> bytes = valid;
        for (int flips = static_cast<int>(next() % 4); flips >= 0 && !bytes.empty(); --flips) {
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next() >> 24);
        }
        bytes.resize(next() % (bytes.size() + 1));
        use(bytes);
    }
}

/// `levels` JSON arrays inside one another: "[[...]]".
inline std::string NestedJsonArrays(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

}  // namespace zelk::core::test
