/*
 * Drives a composite storage over two in-memory children: a save goes to each child in list order,
 * a load stops at the first child that has the path. Both children append to one journal, so the
 * order of its entries shows the order of writes across them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "zelk/core/storages/MultiStorage.h"

namespace zelk::core {
namespace {

using test::Completed;
using test::MemoryStorage;

class MultiStorageTest : public ::testing::Test {
protected:
    // Declared before the children because they keep a raw pointer to it.
    std::vector<std::string> journal;
    std::shared_ptr<MemoryStorage> a = std::make_shared<MemoryStorage>("A", &journal);
    std::shared_ptr<MemoryStorage> b = std::make_shared<MemoryStorage>("B", &journal);
    std::shared_ptr<MultiStorage::StorageList> list =
        std::make_shared<MultiStorage::StorageList>(MultiStorage::StorageList{a, b});
    MultiStorage multi{list, nullptr, nullptr};
};

TEST_F(MultiStorageTest, SavesToEveryChildInListOrder) {
    multi.Save("p", std::map<std::string, int>{{"v", 1}});
    EXPECT_EQ(journal, (std::vector<std::string>{R"(A:p={"v":1})", R"(B:p={"v":1})"}));
}

TEST_F(MultiStorageTest, LoadsFromTheFirstChildThatHasThePath) {
    b->files["p"] = {'2'};
    EXPECT_EQ(test::Text(Completed(multi.Load("p"))), "2");
    EXPECT_EQ(Completed(multi.Load<int>("p")), 2);
    a->files["p"] = {'1'};
    // b has already been asked by the loads above, so only the difference from here on counts.
    const int bLoads = b->loads;
    EXPECT_EQ(test::Text(Completed(multi.Load("p"))), "1");
    EXPECT_EQ(b->loads, bLoads);  // later children are not asked
    EXPECT_FALSE(Completed(multi.Load("other")).has_value());
}

TEST_F(MultiStorageTest, FollowsChangesToTheSharedList) {
    list->clear();
    EXPECT_FALSE(Completed(multi.Load("p")).has_value());
    // With no children the bytes are dropped, not queued: b joins the list later and receives only
    // y.
    multi.Save("p", std::vector<uint8_t>{'x'});
    EXPECT_TRUE(journal.empty());
    list->push_back(b);
    multi.Save("p", std::vector<uint8_t>{'y'});
    EXPECT_EQ(journal, std::vector<std::string>{"B:p=y"});
}

}  // namespace
}  // namespace zelk::core
