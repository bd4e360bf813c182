#include "zelk/core/base/Dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ThrownType.h"

namespace zelk::core {
namespace {

// Keys that all hash alike exercise probing; the test shows lookups and order survive it
// and many growths.
struct SameHash {
    size_t operator()(int) const { return 42; }
};

TEST(Dictionary, KeepsInsertionOrderAndFindsEveryKeyAcrossGrowth) {
    Dictionary<int, int> dict;
    std::vector<int> keys;
    for (int i = 0; i < 5000; ++i)
        keys.push_back((i * 7919) % 10007 - 5000);
    for (const int key : keys)
        dict.Add(key, key * 2);
    ASSERT_EQ(dict.Count(), keys.size());
    size_t i = 0;
    for (const auto& [key, value] : dict) {
        ASSERT_EQ(key, keys[i++]);
        ASSERT_EQ(value, key * 2);
    }
    for (const int key : keys)
        ASSERT_EQ(*dict.Find(key), key * 2);
    EXPECT_EQ(dict.Find(99999), nullptr);
    EXPECT_FALSE(dict.ContainsKey(-99999));
}

TEST(Dictionary, CollidingHashes) {
    Dictionary<int, std::string, SameHash> dict;
    for (int i = 0; i < 100; ++i)
        dict.Add(i, std::to_string(i));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(dict.At(i), std::to_string(i));
    EXPECT_FALSE(dict.ContainsKey(100));
}

TEST(Dictionary, DuplicatesAndMissingKeys) {
    Dictionary<std::string, int> dict;
    dict.Add("a", 1);
    EXPECT_FALSE(dict.TryAdd("a", 2));
    EXPECT_TRUE(dict.TryAdd("b", 3));
    try {
        dict.Add("a", 4);
        FAIL() << "no error";
    } catch (const DuplicateKeyException& e) {
        EXPECT_EQ(e.Message(), "An item with the same key has already been added. Key: a");
    }
    EXPECT_EQ(dict.At("a"), 1);
    EXPECT_EQ(dict.Count(), 2u);
    EXPECT_EQ(test::ThrownType([&] { (void)dict.At("z"); }), "KeyNotFoundException");
}

TEST(Dictionary, GetOrAddSetAndRemoveKeepTheOrder) {
    // Colliding hashes put every key on one probe chain: a removal must not cut it.
    Dictionary<int, std::string, SameHash> dict;
    for (int i = 0; i < 6; ++i)
        dict.Add(i, std::to_string(i));
    EXPECT_TRUE(dict.Remove(1));
    EXPECT_FALSE(dict.Remove(1));
    EXPECT_TRUE(dict.Remove(4));
    dict.Set(2, "two");               // replaced in place
    dict.Set(9, "nine");              // added at the end
    dict.GetOrAdd(3) += "!";          // present: its value
    EXPECT_EQ(dict.GetOrAdd(7), "");  // absent: a new empty value at the end
    dict.Add(1, "one");               // a removed key can come back, at the end

    std::vector<std::pair<int, std::string>> pairs(dict.begin(), dict.end());
    EXPECT_EQ(pairs, (std::vector<std::pair<int, std::string>>{
                         {0, "0"}, {2, "two"}, {3, "3!"}, {5, "5"}, {9, "nine"}, {7, ""}, {1, "one"}}));
    for (const auto& [key, value] : pairs)
        EXPECT_EQ(dict.At(key), value) << key;
    EXPECT_FALSE(dict.ContainsKey(4));
}

TEST(Dictionary, CharacterKeys) {
    Dictionary<char16_t, int> dict;
    dict.Add(u'\u4E2D', 1);
    try {
        dict.Add(u'\u4E2D', 2);
        FAIL() << "no error";
    } catch (const DuplicateKeyException& e) {
        EXPECT_EQ(e.Message(), "An item with the same key has already been added. Key: \xE4\xB8\xAD");
    }
    EXPECT_EQ(test::ThrownType([&] { (void)dict.At(u'a'); }), "KeyNotFoundException");
}

}  // namespace
}  // namespace zelk::core
