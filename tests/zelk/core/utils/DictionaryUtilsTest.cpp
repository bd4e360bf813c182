/*
 * Checks the DictionaryUtils helpers for maps of lists, maps of maps of lists, and maps of maps.
 * Each typed test runs once per entry in MapKinds, building its containers from the aliases of
 * that entry and reading them back through its Has and Get. The results are thus inspected without
 * the helpers under test, apart from Find, which is itself a subject. All containers are local, so
 * the tests share no state.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/utils/DictionaryUtils.h"

namespace zelk::core {
namespace {

// Every test runs on the standard maps and on the project's Dictionary, the map the
// table readers return.
struct StandardMaps {
    template <class K, class V>
    using Ordered = std::map<K, V>;
    template <class K, class V>
    using Hashed = std::unordered_map<K, V>;
    template <class M, class K>
    static bool Has(const M& map, const K& key) {
        return map.contains(key);
    }
    template <class M, class K>
    static const auto& Get(const M& map, const K& key) {
        return map.at(key);
    }
};
// Both aliases name the same Dictionary type, so the ordered and hashed variants differ only under
// StandardMaps. An adapter added to MapKinds must offer the same four members: Ordered, Hashed,
// Has and Get.
struct ProjectDictionary {
    template <class K, class V>
    using Ordered = Dictionary<K, V>;
    template <class K, class V>
    using Hashed = Dictionary<K, V>;
    template <class M, class K>
    static bool Has(const M& map, const K& key) {
        return map.ContainsKey(key);
    }
    // Returning a reference avoids copying nested maps and lists; it stays valid only as long as
    // the entry it points to.
    template <class M, class K>
    static const auto& Get(const M& map, const K& key) {
        return map.At(key);
    }
};

template <class Maps>
class DictionaryUtilsTest : public ::testing::Test {};
using MapKinds = ::testing::Types<StandardMaps, ProjectDictionary>;
TYPED_TEST_SUITE(DictionaryUtilsTest, MapKinds);

TYPED_TEST(DictionaryUtilsTest, MultiMapAddAndRemove) {
    using Maps = TypeParam;
    using List = std::vector<int>;
    // Inside a typed test Maps is a dependent type, so the compiler needs both "typename" and
    // "template" to parse the alias.
    typename Maps::template Ordered<std::string, List> dic;
    DictionaryUtils::Add(dic, "k", 1);
    DictionaryUtils::Add(dic, "k", 1);
    EXPECT_EQ(Maps::Get(dic, "k"), (List{1, 1})) << "duplicates are kept";
    DictionaryUtils::AddRange(dic, "k", List{2, 3});
    DictionaryUtils::AddRange(dic, "new", List{});
    EXPECT_EQ(Maps::Get(dic, "k"), (List{1, 1, 2, 3}));
    EXPECT_TRUE(Maps::Has(dic, "new")) << "the list is created even for an empty range";

    // The result does not mean "something was erased": it is false only when the key exists but
    // the value is not in its list. An absent key gives true and is not created.
    EXPECT_TRUE(DictionaryUtils::Remove(dic, "absent", 1)) << "absent key: nothing to remove";
    EXPECT_FALSE(Maps::Has(dic, "absent"));
    EXPECT_FALSE(DictionaryUtils::Remove(dic, "k", 9)) << "present key without the value";
    EXPECT_TRUE(DictionaryUtils::Remove(dic, "k", 1));
    EXPECT_EQ(Maps::Get(dic, "k"), (List{1, 2, 3})) << "only the first equal element goes";

    typename Maps::template Ordered<std::string, List> single;
    DictionaryUtils::Add(single, "s", 5);
    EXPECT_TRUE(DictionaryUtils::Remove(single, "s", 5));
    ASSERT_TRUE(Maps::Has(single, "s")) << "the emptied list stays";
    EXPECT_TRUE(Maps::Get(single, "s").empty());
}

TYPED_TEST(DictionaryUtilsTest, MapOfMultiMapsAdd) {
    using Maps = TypeParam;
    using List = std::vector<std::string>;
    // The four-argument Add creates the missing inner map and list on the way: the first call
    // builds 1 -> "a" -> ["x"], and the second appends "y" to that list.
    typename Maps::template Hashed<int, typename Maps::template Hashed<std::string, List>> dic;
    DictionaryUtils::Add(dic, 1, "a", std::string("x"));
    DictionaryUtils::Add(dic, 1, "a", std::string("y"));
    DictionaryUtils::Add(dic, 2, "b", std::string("z"));
    EXPECT_EQ(Maps::Get(Maps::Get(dic, 1), "a"), (List{"x", "y"}));
    EXPECT_EQ(Maps::Get(Maps::Get(dic, 2), "b"), (List{"z"}));
}

TYPED_TEST(DictionaryUtilsTest, TwoLevelMapAddSetFindRemove) {
    using Maps = TypeParam;
    typename Maps::template Ordered<int, typename Maps::template Ordered<std::string, std::string>> dic;
    // With a plain value at the innermost level, the same four-argument call inserts instead of
    // appending, and returns false without overwriting when both keys exist. Set is the call that
    // replaces.
    EXPECT_TRUE(DictionaryUtils::Add(dic, 1, "a", "x"));
    EXPECT_FALSE(DictionaryUtils::Add(dic, 1, "a", "y"));
    EXPECT_EQ(DictionaryUtils::Find(dic, 1, "a"), "x") << "an existing value stays";
    DictionaryUtils::Set(dic, 1, "a", "y");
    EXPECT_EQ(DictionaryUtils::Find(dic, 1, "a"), "y");

    // A missing outer key and a missing inner key both give a default-constructed value, so the
    // caller cannot tell absence from a stored empty string.
    EXPECT_EQ(DictionaryUtils::Find(dic, 7, "a"), "");
    EXPECT_EQ(DictionaryUtils::Find(dic, 1, "zz"), "");
    EXPECT_FALSE(Maps::Has(dic, 7)) << "Find creates nothing";

    typename Maps::template Ordered<int, typename Maps::template Ordered<int, std::shared_ptr<int>>> pointers;
    EXPECT_EQ(DictionaryUtils::Find(pointers, 1, 2), nullptr);

    // Same convention as for lists: an absent outer key counts as success, an absent inner key as
    // failure.
    EXPECT_TRUE(DictionaryUtils::Remove(dic, 9, "a")) << "absent outer key: nothing to remove";
    EXPECT_FALSE(DictionaryUtils::Remove(dic, 1, "zz"));
    EXPECT_TRUE(DictionaryUtils::Remove(dic, 1, "a"));
    ASSERT_TRUE(Maps::Has(dic, 1)) << "the emptied inner map stays";
    EXPECT_TRUE(Maps::Get(dic, 1).empty());
}

}  // namespace
}  // namespace zelk::core
