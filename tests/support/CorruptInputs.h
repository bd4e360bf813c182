// Test helper: deterministic corrupt variants of a valid input (a few bytes overwritten,
// then cut at a random length), for checking that a parser fails only with its own
// errors and never reads outside its input (the sanitizers watch the reads).
//
//   ForEachCorruptVariant(validBytes, 500, [](const std::vector<uint8_t>& bytes) { Parse(bytes); });
#pragma once

#include <cstdint>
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

}  // namespace zelk::core::test
