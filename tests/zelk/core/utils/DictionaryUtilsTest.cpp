#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zelk/core/utils/DictionaryUtils.h"

namespace zelk::core {
namespace {

using MultiMap = std::map<std::string, std::vector<int>>;

TEST(DictionaryUtils, MultiMapAddAndRemove) {
    MultiMap dic;
    DictionaryUtils::Add(dic, "k", 1);
    DictionaryUtils::Add(dic, "k", 1);
    EXPECT_EQ(dic["k"], (std::vector<int>{1, 1})) << "duplicates are kept";
    DictionaryUtils::AddRange(dic, "k", std::vector<int>{2, 3});
    DictionaryUtils::AddRange(dic, "new", std::vector<int>{});
    EXPECT_EQ(dic["k"], (std::vector<int>{1, 1, 2, 3}));
    EXPECT_TRUE(dic.contains("new")) << "the list is created even for an empty range";

    EXPECT_TRUE(DictionaryUtils::Remove(dic, "absent", 1)) << "absent key: nothing to remove";
    EXPECT_FALSE(dic.contains("absent"));
    EXPECT_FALSE(DictionaryUtils::Remove(dic, "k", 9)) << "present key without the value";
    EXPECT_TRUE(DictionaryUtils::Remove(dic, "k", 1));
    EXPECT_EQ(dic["k"], (std::vector<int>{1, 2, 3})) << "only the first equal element goes";

    MultiMap single{{"s", {5}}};
    EXPECT_TRUE(DictionaryUtils::Remove(single, "s", 5));
    ASSERT_TRUE(single.contains("s")) << "the emptied list stays";
    EXPECT_TRUE(single["s"].empty());
}

TEST(DictionaryUtils, MapOfMultiMapsAdd) {
    std::unordered_map<int, std::unordered_map<std::string, std::vector<std::string>>> dic;
    DictionaryUtils::Add(dic, 1, "a", std::string("x"));
    DictionaryUtils::Add(dic, 1, "a", std::string("y"));
    DictionaryUtils::Add(dic, 2, "b", std::string("z"));
    EXPECT_EQ(dic[1]["a"], (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(dic[2]["b"], (std::vector<std::string>{"z"}));
}

TEST(DictionaryUtils, TwoLevelMapAddSetFindRemove) {
    std::map<int, std::map<std::string, std::string>> dic;
    EXPECT_TRUE(DictionaryUtils::Add(dic, 1, "a", "x"));
    EXPECT_FALSE(DictionaryUtils::Add(dic, 1, "a", "y"));
    EXPECT_EQ(DictionaryUtils::Find(dic, 1, "a"), "x") << "an existing value stays";
    DictionaryUtils::Set(dic, 1, "a", "y");
    EXPECT_EQ(DictionaryUtils::Find(dic, 1, "a"), "y");

    EXPECT_EQ(DictionaryUtils::Find(dic, 7, "a"), "");
    EXPECT_EQ(DictionaryUtils::Find(dic, 1, "zz"), "");
    EXPECT_FALSE(dic.contains(7)) << "Find creates nothing";

    std::map<int, std::map<int, std::shared_ptr<int>>> pointers;
    EXPECT_EQ(DictionaryUtils::Find(pointers, 1, 2), nullptr);

    EXPECT_TRUE(DictionaryUtils::Remove(dic, 9, "a")) << "absent outer key: nothing to remove";
    EXPECT_FALSE(DictionaryUtils::Remove(dic, 1, "zz"));
    EXPECT_TRUE(DictionaryUtils::Remove(dic, 1, "a"));
    ASSERT_TRUE(dic.contains(1)) << "the emptied inner map stays";
    EXPECT_TRUE(dic[1].empty());
}

}  // namespace
}  // namespace zelk::core
