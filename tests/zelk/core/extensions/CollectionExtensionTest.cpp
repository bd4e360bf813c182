/*
 * Exercises the dictionary and list helpers on standard containers and on the project's own
 * Dictionary. The clone tests change a copy and then look at the source, which shows whether inner
 * lists are shared or were copied by the callback. The list tests cover resizing, cloning and
 * shuffling in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zelk/core/base/Exception.h"
#include "zelk/core/extensions/DictionaryExtension.h"
#include "zelk/core/extensions/ListExtension.h"
#include "zelk/core/helpers/StringConverter.h"

namespace zelk::core {
namespace {

TEST(DictionaryExtension, GetOrDefault) {
    const std::map<std::string, int> wallet{{"gold", 5}};
    EXPECT_EQ(DictionaryExtension::GetOrDefault(wallet, "gold", 0), 5);
    EXPECT_EQ(DictionaryExtension::GetOrDefault(wallet, "gems", -1), -1);
}

TEST(DictionaryExtension, CloneSharesPointerValuesUnlessTheyAreCloned) {
    using Lists = std::map<int, std::shared_ptr<std::vector<int>>>;
    Lists source{{1, std::make_shared<std::vector<int>>(std::vector<int>{1})}};

    Lists shallow = DictionaryExtension::Clone(source);
    // The map is new but its shared_ptr still points to the source's vector, so the 2 shows up
    // there as well.
    shallow[1]->push_back(2);
    EXPECT_EQ(*source[1], (std::vector<int>{1, 2})) << "the inner list is shared";

    int calls = 0;
    Lists deep = DictionaryExtension::Clone(source, [&](const auto& list) {
        ++calls;
        return std::make_shared<std::vector<int>>(*list);
    });
    deep[1]->push_back(3);
    EXPECT_EQ(*source[1], (std::vector<int>{1, 2})) << "a copied inner list is not shared";
    // One entry means one callback call.
    EXPECT_EQ(calls, 1);

    // An exception from the callback must reach the caller unchanged in kind, not be swallowed or
    // turned into a partial copy.
    EXPECT_THROW(DictionaryExtension::Clone(source,
                                            [](const auto&) -> std::shared_ptr<std::vector<int>> {
                                                throw std::runtime_error("clone failed");
                                            }),
                 std::runtime_error);
}

TEST(DictionaryExtension, WorksOnTheDictionaryTheTableReadersReturn) {
    using Lists = Dictionary<std::string, std::shared_ptr<std::vector<int>>>;
    // The first separator splits pairs and the second splits key from value, giving gold = 5 and
    // gems = 2.
    const auto wallet = StringConverter::ConvertToDict<std::string, int>("gold,5|gems,2", '|', ',');
    EXPECT_EQ(DictionaryExtension::GetOrDefault(wallet, "gems", 0), 2);
    EXPECT_EQ(DictionaryExtension::GetOrDefault(wallet, "keys", -1), -1);
    EXPECT_EQ(DictionaryExtension::Clone(wallet), wallet);  // same pairs, same order

    Lists source;
    // "b" goes in before "a" so that a copy sorted by key would be caught by the order check at
    // the end.
    source.Add("b", std::make_shared<std::vector<int>>(std::vector<int>{1}));
    source.Add("a", std::make_shared<std::vector<int>>(std::vector<int>{2}));
    // The cloned dictionary is a temporary, yet the added 3 survives because the source owns the
    // same vector.
    DictionaryExtension::Clone(source).At("b")->push_back(3);
    EXPECT_EQ(*source.At("b"), (std::vector<int>{1, 3})) << "the inner list is shared";
    const Lists deep = DictionaryExtension::Clone(
        source, [](const auto& list) { return std::make_shared<std::vector<int>>(*list); });
    deep.At("b")->push_back(4);
    EXPECT_EQ(*source.At("b"), (std::vector<int>{1, 3})) << "a copied inner list is not shared";
    EXPECT_EQ(deep.begin()->first, "b") << "the copy keeps the order";
}

TEST(ListExtension, Resize) {
    struct Case {
        std::vector<int> list;
        int size;
        int value;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3}, 1, 0, {1}}, {{1}, 3, 0, {1, 0, 0}}, {{1, 2}, 2, 9, {1, 2}},
        {{}, 2, 7, {7, 7}},     {{4}, 0, 0, {}},
    };
    // Each case is taken by value because Resize changes the list in place and the table is const.
    for (auto c : cases) {
        ListExtension::Resize(c.list, c.size, c.value);
        EXPECT_EQ(c.list, c.expected) << "size " << c.size;
    }
    std::vector<std::string> names{"a"};
    ListExtension::Resize(names, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"a", ""})) << "the default pad is the empty value";
    // The size is signed, so a negative one has to be refused before it turns into a huge unsigned
    // length.
    EXPECT_THROW(ListExtension::Resize(names, -1), ArgumentOutOfRangeException);
}

TEST(ListExtension, CloneKeepsOrderAndCapacity) {
    std::vector<int> source{3, 1, 2};
    source.reserve(40);
    const std::vector<int> copy = ListExtension::Clone(source);
    EXPECT_EQ(copy, source);
    // A plain vector copy need not keep spare capacity, so the reserved 40 has to be carried over
    // on purpose.
    EXPECT_GE(copy.capacity(), 40u);
    EXPECT_EQ(ListExtension::Clone(source, [](int x) { return x * 10; }), (std::vector<int>{30, 10, 20}));

    std::vector<int> deck{1, 2, 3, 4, 5};
    ListExtension::Shuffle(deck);
    // Sorting undoes the random order, so the check proves that no element was lost or doubled. It
    // says nothing about the order, which may even come out unchanged.
    std::sort(deck.begin(), deck.end());
    EXPECT_EQ(deck, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace zelk::core
