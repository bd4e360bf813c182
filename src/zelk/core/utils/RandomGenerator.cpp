/*
 * Turns the output of one 64-bit Mersenne Twister engine into ranged integers and fractions, so
 * results depend on the seed and the order of calls.
 */
#include "zelk/core/utils/RandomGenerator.h"

#include <limits>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

int32_t RandomGenerator::Next() {
    return std::uniform_int_distribution<int32_t>(0, std::numeric_limits<int32_t>::max() - 1)(_engine);
}

int32_t RandomGenerator::Next(int32_t minValue, int32_t maxValue) {
    if (minValue > maxValue) {
        throw ArgumentOutOfRangeException("'minValue' cannot be greater than maxValue.");
    }
    // An empty range leaves the engine untouched, so it does not shift later draws.
    if (minValue == maxValue)
        return minValue;
    return static_cast<int32_t>(
        std::uniform_int_distribution<int64_t>(minValue, int64_t{maxValue} - 1)(_engine));
}

double RandomGenerator::NextDouble() {
    // The top 53 bits as a fraction: exactly representable, never 1.0.
    return static_cast<double>(_engine() >> 11) * 0x1.0p-53;
}

}  // namespace zelk::core
