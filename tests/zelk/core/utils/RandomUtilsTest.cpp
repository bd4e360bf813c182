/*
 * Checks the random helpers: percentage rolls, ranged draws, weighted picks and shuffling. Fixed
 * outcomes, such as a zero weight not being picked, are asserted on each of many draws, while
 * frequencies are compared with wide bounds so that chance rarely fails a run. Calls without a
 * generator argument draw from the helpers' own source; the weighted tests that pass a
 * RandomGenerator get a repeatable sequence from its seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/RandomUtils.h"

namespace zelk::core {
namespace {

constexpr int kRolls = 2000;

TEST(RandomUtils, PercentRules) {
    // Percentages outside 0 to 100 are accepted and act like the nearest end: -5 behaves as 0 and
    // 250 as 100.
    const std::vector<std::pair<int, bool>> always = {{0, false}, {-5, false}, {100, true}, {250, true}};
    for (const auto& [percent, expected] : always) {
        for (int i = 0; i < kRolls; ++i)
            ASSERT_EQ(RandomUtils::RandomPercent(percent), expected) << percent;
    }
    int hits = 0;
    for (int i = 0; i < kRolls; ++i)
        hits += RandomUtils::RandomPercent(30) ? 1 : 0;
    EXPECT_GT(hits, kRolls * 20 / 100);  // 30 % expected; these bounds are ~10 standard deviations wide
    EXPECT_LT(hits, kRolls * 40 / 100);
}

TEST(RandomUtils, DrawsStayInRange) {
    for (int i = 0; i < kRolls; ++i) {
        // The upper bound is exclusive, so a bound of 1 leaves 0 as the only possible result.
        ASSERT_EQ(RandomUtils::Random(1), 0);
        const int32_t r = RandomUtils::Random(7);
        ASSERT_TRUE(r >= 0 && r < 7) << r;
        const int32_t span = RandomUtils::Random(-3, 2);
        ASSERT_TRUE(span >= -3 && span < 2) << span;
        ASSERT_GE(RandomUtils::Random(), 0);
        const double d = RandomUtils::ThreadRandom().NextDouble();
        ASSERT_TRUE(d >= 0.0 && d < 1.0) << d;
    }
    // Equal bounds describe an empty range, yet the two-argument form returns the lower bound; the
    // one-argument form rejects 0, and reversed bounds are rejected too.
    EXPECT_EQ(RandomUtils::Random(5, 5), 5);
    EXPECT_THROW(RandomUtils::Random(0), ArgumentOutOfRangeException);
    EXPECT_THROW(RandomUtils::Random(-2), ArgumentOutOfRangeException);
    EXPECT_THROW(RandomUtils::Random(3, 2), ArgumentOutOfRangeException);
    RandomGenerator extremes(1);
    for (int i = 0; i < 100; ++i) {
        // The width of this range is 4294967295, which does not fit in int32_t, so a generator
        // computing max - min in 32 bits would overflow.
        ASSERT_LT(extremes.Next(INT32_MIN, INT32_MAX), INT32_MAX);
    }
}

struct Item {
    std::string name;
    int weight;
    float floatWeight;
};
int Weight(const Item& item) {
    return item.weight;
}
float FloatWeight(const Item& item) {
    return item.floatWeight;
}

TEST(RandomUtils, WeightedPicksNeverChooseZeroWeights) {
    // The zero weights come first, so a pick that stops at the first element whose running total
    // is >= the roll would wrongly return index 0 for a roll of 0.
    const std::vector<Item> items = {{"a", 0, 0.f}, {"b", 0, 0.f}, {"c", 5, 2.5f}};
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(RandomUtils::WeightedRandomIndex(items, Weight), 2);
        ASSERT_EQ(RandomUtils::WeightedRandomIndex(items, FloatWeight), 2);
        ASSERT_EQ(RandomUtils::WeightedRandom(items, Weight).name, "c");
        // A std::list has no random access, so the pick must get by with iterators alone. The list
        // is a temporary, and the name is read before the full expression ends and destroys it.
        ASSERT_EQ(RandomUtils::WeightedRandom(std::list<Item>(items.begin(), items.end()), FloatWeight).name,
                  "c");
    }
}

TEST(RandomUtils, WeightedPicksWithoutPositiveTotal) {
    const std::vector<Item> zeros = {{"a", 0, 0.f}, {"b", 0, 0.f}};
    const std::vector<Item> none;
    // With no positive total there is nothing to pick: the index form reports -1, and the element
    // form returns a default-constructed element, which is an empty name, 0 or a null pointer.
    EXPECT_EQ(RandomUtils::WeightedRandomIndex(zeros, Weight), -1);
    EXPECT_EQ(RandomUtils::WeightedRandomIndex(zeros, FloatWeight), -1);
    EXPECT_EQ(RandomUtils::WeightedRandomIndex(none, Weight), -1);
    EXPECT_EQ(RandomUtils::WeightedRandom(zeros, Weight).name, "");
    EXPECT_EQ(RandomUtils::WeightedRandom(std::vector<int>{0, 0}, [](int w) { return w; }), 0);
    const std::vector<std::shared_ptr<Item>> pointers = {std::make_shared<Item>(Item{"p", 0, 0.f})};
    EXPECT_EQ(RandomUtils::WeightedRandom(pointers, [](const auto& p) { return p->weight; }), nullptr);

    // Integer weights are summed with an overflow check: INT32_MAX + 1 throws instead of wrapping
    // to a negative total, which would look like "nothing to pick".
    const std::vector<Item> overflow = {{"a", INT32_MAX, 0.f}, {"b", 1, 0.f}};
    EXPECT_THROW(RandomUtils::WeightedRandomIndex(overflow, Weight), OverflowException);
}

TEST(RandomUtils, WeightedPicksFollowTheWeightsAndTheGivenGenerator) {
    const std::vector<Item> items = {{"rare", 1, 1.f}, {"common", 3, 3.f}};
    RandomGenerator seeded(7);
    int common = 0;
    for (int i = 0; i < 4000; ++i)
        common += RandomUtils::WeightedRandomIndex(items, Weight, &seeded);
    EXPECT_NEAR(common / 4000.0, 0.75, 0.05);

    RandomGenerator a(99);
    RandomGenerator b(99);
    for (int i = 0; i < 50; ++i) {
        // Equal seeds must give equal picks, which holds only if the pick draws from the passed
        // generator and from no other source. Each call must also consume the same number of draws
        // on both sides.
        ASSERT_EQ(RandomUtils::WeightedRandomIndex(items, FloatWeight, &a),
                  RandomUtils::WeightedRandomIndex(items, FloatWeight, &b));
    }
}

TEST(RandomUtils, ShuffleOfOneAndTwoElements) {
    std::vector<int> one{42};
    RandomUtils::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{42});
    std::vector<int> empty;
    RandomUtils::Shuffle(empty);
    EXPECT_TRUE(empty.empty());

    int swapped = 0;
    for (int i = 0; i < kRolls; ++i) {
        std::vector<int> two{1, 2};
        RandomUtils::Shuffle(two);
        ASSERT_TRUE(two == (std::vector<int>{1, 2}) || two == (std::vector<int>{2, 1}));
        swapped += two[0] == 2 ? 1 : 0;
    }
    // The standard deviation is about 22 swaps around an expected 1000, so the bounds of 800 and
    // 1200 lie some 9 deviations away. A shuffle that always or never swaps two elements fails
    // here.
    EXPECT_GT(swapped, kRolls * 40 / 100);  // 1/2 expected
    EXPECT_LT(swapped, kRolls * 60 / 100);

    std::vector<int> many{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<int> shuffled = many;
    RandomUtils::Shuffle(shuffled);
    // Sorting removes the order, so the comparison finds lost or duplicated elements whatever
    // permutation came out.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, many) << "a permutation of the same elements";
}

}  // namespace
}  // namespace zelk::core
