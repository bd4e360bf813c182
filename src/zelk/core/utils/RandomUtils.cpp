/*
 * Takes plain numbers and percent rolls from a generator that each thread creates on first use and
 * seeds through OpenSSL, so threads share no generator state.
 */
#include "zelk/core/utils/RandomUtils.h"

#include <array>

#include <openssl/rand.h>

namespace zelk::core {
namespace {

/// The 32-bit hash of a fresh random UUID.
uint32_t GetSeed() {
    std::array<uint32_t, 4> words{};
    if (RAND_bytes(reinterpret_cast<unsigned char*>(words.data()), sizeof words) != 1) {
        throw InvalidOperationException("The secure random source is unavailable.");
    }
    return words[0] ^ words[1] ^ words[2] ^ words[3];
}

}  // namespace

RandomGenerator& RandomUtils::ThreadRandom() {
    // A thread's first draw runs GetSeed, so that call can throw InvalidOperationException.
    thread_local RandomGenerator threadLocalRandom(GetSeed());
    return threadLocalRandom;
}

int32_t RandomUtils::Random() {
    return ThreadRandom().Next();
}

int32_t RandomUtils::Random(int32_t limit) {
    if (limit <= 0)
        throw ArgumentOutOfRangeException("limit must be positive.");
    return Random() % limit;
}

int32_t RandomUtils::Random(int32_t left, int32_t right) {
    return ThreadRandom().Next(left, right);
}

bool RandomUtils::RandomPercent(int32_t percent) {
    if (percent < 1)
        return false;
    if (percent >= 100)
        return true;
    // The draw is 0 to 99, so percent 30 succeeds on 0 to 29.
    return Random(0, 100) < percent;
}

}  // namespace zelk::core
