// Pseudo-random helpers on one generator per thread (seeded from a fresh random UUID):
// plain draws, percent rolls, weighted picks and an in-place shuffle. Not reproducible
// by design; pass a seeded RandomGenerator to the weighted picks when a call must be.
//
//   if (RandomUtils::RandomPercent(30)) Drop();
//   const Loot& loot = RandomUtils::WeightedRandom(table, [](const Loot& l) { return l.Weight; });
//
// Any thread: each thread draws from its own generator. A generator passed in belongs to
// the caller.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/RandomGenerator.h"

namespace zelk::core {

class RandomUtils {
public:
    /// The next non-negative int of this thread's generator.
    static int32_t Random();
    /// Random() % limit: [0, limit), slightly biased toward small values. Throws
    /// ArgumentOutOfRangeException unless limit is positive.
    static int32_t Random(int32_t limit);
    /// A uniform int in [left, right).
    static int32_t Random(int32_t left, int32_t right);
    /// False below 1, true from 100, otherwise true with `percent` % probability.
    static bool RandomPercent(int32_t percent);

    /// This thread's generator.
    static RandomGenerator& ThreadRandom();

    /// An index into `source` picked with probability weight / total, `predicate` giving
    /// each element's weight (int or float). -1 when the total is 0 or less. Zero weights
    /// are never picked. An int total that overflows throws OverflowException.
    template <class List, class Predicate>
    static int WeightedRandomIndex(const List& source, Predicate predicate,
                                   RandomGenerator* random = nullptr);

    /// The element form of WeightedRandomIndex over any sequence (walked twice): the
    /// picked element, or the empty value of its type.
    template <class Range, class Predicate>
    static auto WeightedRandom(const Range& source, Predicate predicate, RandomGenerator* random = nullptr)
        -> std::remove_cvref_t<decltype(*std::begin(source))>;

    /// Permutes `list` in place (Fisher-Yates from the end, modulo draws of this thread's
    /// generator).
    template <class List>
    static void Shuffle(List& list);

private:
    enum class PickResult { NoTotal, Picked, NotPicked };

    /// Walks `source` once for the total and once more for the pick; calls
    /// `picked(index, element)` for the chosen element.
    template <class Range, class Predicate, class Picked>
    static PickResult Pick(const Range& source, Predicate& predicate, RandomGenerator* random, Picked picked);
    /// The second walk: the first element whose weight exceeds what is left of `r`.
    template <class Weight, class Range, class Predicate, class Picked>
    static PickResult Walk(const Range& source, Predicate& predicate, Weight r, Picked& picked);
};

template <class Range, class Predicate, class Picked>
RandomUtils::PickResult RandomUtils::Pick(const Range& source, Predicate& predicate, RandomGenerator* random,
                                          Picked picked) {
    using Weight = std::remove_cvref_t<decltype(predicate(*std::begin(source)))>;
    static_assert(std::is_arithmetic_v<Weight>, "the weight must be a number");
    RandomGenerator& generator = random != nullptr ? *random : ThreadRandom();
    if constexpr (std::is_floating_point_v<Weight>) {
        float total = 0;
        for (const auto& item : source)
            total += static_cast<float>(predicate(item));
        if (!(total > 0))
            return PickResult::NoTotal;
        return Walk<float>(source, predicate, static_cast<float>(total * generator.NextDouble()), picked);
    } else {
        int32_t total = 0;
        for (const auto& item : source) {
            if (__builtin_add_overflow(total, static_cast<int32_t>(predicate(item)), &total)) {
                throw OverflowException("Arithmetic operation resulted in an overflow.");
            }
        }
        if (total <= 0)
            return PickResult::NoTotal;
        return Walk<int64_t>(source, predicate, int64_t{generator.Next(0, total)}, picked);
    }
}

template <class Weight, class Range, class Predicate, class Picked>
RandomUtils::PickResult RandomUtils::Walk(const Range& source, Predicate& predicate, Weight r,
                                          Picked& picked) {
    int index = 0;
    for (const auto& item : source) {
        const Weight weight = static_cast<Weight>(predicate(item));
        if (r < weight) {
            picked(index, item);
            return PickResult::Picked;
        }
        r -= weight;  // 64-bit for ints: negative weights may push r past the 32-bit range
        ++index;
    }
    return PickResult::NotPicked;
}

template <class List, class Predicate>
int RandomUtils::WeightedRandomIndex(const List& source, Predicate predicate, RandomGenerator* random) {
    int result = 0;
    switch (Pick(source, predicate, random, [&](int index, const auto&) { result = index; })) {
        case PickResult::NoTotal:
            return -1;
        case PickResult::Picked:
            return result;
        case PickResult::NotPicked:
            break;
    }
    return 0;  // weights changed between the walks, or negative ones ran past the end
}

template <class Range, class Predicate>
auto RandomUtils::WeightedRandom(const Range& source, Predicate predicate, RandomGenerator* random)
    -> std::remove_cvref_t<decltype(*std::begin(source))> {
    std::remove_cvref_t<decltype(*std::begin(source))> result{};
    Pick(source, predicate, random, [&](int, const auto& item) { result = item; });
    return result;
}

template <class List>
void RandomUtils::Shuffle(List& list) {
    using std::swap;
    auto n = static_cast<int32_t>(std::size(list));
    if (n < 2)
        return;
    while (true) {
        const int32_t k = Random(n);
        if (k != n - 1)
            swap(list[k], list[n - 1]);
        if (n == 2)
            return;
        --n;
    }
}

}  // namespace zelk::core
