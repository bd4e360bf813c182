// A seeded pseudo-random generator with the draws the framework's random helpers use.
// RandomUtils keeps one per thread; pass your own (seeded) one to the weighted picks to
// replace it for a call, e.g. for reproducible results.
//
//   RandomGenerator random(42);
//   int index = RandomUtils::WeightedRandomIndex(items, &Item::Weight, &random);
//
// Not synchronised: one thread at a time.
#pragma once

#include <cstdint>
#include <random>

namespace zelk::core {

class RandomGenerator {
public:
    /// A generator whose draws are fully determined by `seed`.
    explicit RandomGenerator(uint64_t seed) : _engine(seed) {}

    /// A non-negative int below 2^31 - 1.
    int32_t Next();
    /// An int in [0, maxValue); 0 when maxValue is 0. Throws ArgumentOutOfRangeException
    /// for a negative maxValue.
    int32_t Next(int32_t maxValue) { return Next(0, maxValue); }
    /// A uniform int in [minValue, maxValue); minValue when they are equal. Throws
    /// ArgumentOutOfRangeException when minValue > maxValue.
    int32_t Next(int32_t minValue, int32_t maxValue);
    /// A double in [0, 1).
    double NextDouble();

private:
    std::mt19937_64 _engine;
};

}  // namespace zelk::core
