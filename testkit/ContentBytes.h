// Bytes that pack like a game's content, for tests and benchmarks of bundles and updates:
// incompressible (textures, sounds), text (configuration) and code (compresses to about half).
//
//   std::mt19937 rng(5);
//   std::string texture = zelk::test::ContentBytes(rng, 1 << 20, zelk::test::ContentKind::Random);
//
// Thread safety: a pure function of its generator; one generator per thread.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace zelk::test {

/// What the bytes look like to a compressor.
enum class ContentKind { Random, Text, Code };

/// `n` bytes of `kind` from `rng`.
inline std::string ContentBytes(std::mt19937& rng, std::size_t n, ContentKind kind) {
    static const char* kWords[] = {"spawn ", "enemy ", "health=", "12 ", "0.5 ", "zone ", "level ", "\n"};
    std::string s;
    if (kind == ContentKind::Random) {
        s.resize(n);
        for (auto& c : s)
            c = static_cast<char>(rng());
        return s;
    }
    while (s.size() < n)
        s += kWords[rng() % 8];
    s.resize(n);
    if (kind == ContentKind::Code) {
        for (std::size_t i = 0; i < s.size(); i += 5)
            s[i] = static_cast<char>(rng());
    }
    return s;
}

}  // namespace zelk::test
