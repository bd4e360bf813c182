/*
 * Checks how the config tables store rows and find them again by one, two or three keys, or with
 * no key at all. The derived tables open the protected insert calls, and the tests fill a fresh
 * table, then read it back through the full list, the key lookup and the group lookup. AddConfig
 * appends a row before it reports a duplicate key, so the list can hold a row that the index does
 * not know. TryAddConfig drops such a row without an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ThrownType.h"
#include "zelk/core/gameconfig/GameConfigTableT1.h"
#include "zelk/core/gameconfig/GameConfigTableT2.h"
#include "zelk/core/gameconfig/GameConfigTableT3.h"
#include "zelk/core/gameconfig/TestRecords.h"

namespace zelk::core {
namespace {

using test::DropConfig;
using test::ItemConfig;
using test::LevelConfig;
using test::ThrownType;

// The tables with their protected insert operations opened for the tests.
struct ItemTable : GameConfigTableT1<int, ItemConfig> {
    using GameConfigTableT1::AddConfig;
    using GameConfigTableT1::TryAddConfig;
};
struct LevelTable : GameConfigTableT2<int, std::string, LevelConfig> {
    using GameConfigTableT2::AddConfig;
    using GameConfigTableT2::TryAddConfig;
};
struct DropTable : GameConfigTableT3<int, std::string, int, DropConfig> {
    using GameConfigTableT3::AddConfig;
    using GameConfigTableT3::TryAddConfig;
};
// Has no key type, so there is no index that could refuse a row.
struct NoteTable : GameConfigTable<ItemConfig> {
    using GameConfigTable::TryAddConfig;
};

// Copies the Value of the rows in the order given, so that one comparison covers both the members
// of a group and their order. The rows must be non-null pointers to a type with an int Value.
template <class Rows>
std::vector<int> Values(const Rows& rows) {
    std::vector<int> values;
    for (const auto* row : rows)
        values.push_back(row->Value);
    return values;
}

TEST(GameConfigTableT1, AddConfigFailsOnDuplicateAfterAppending) {
    ItemTable table;
    table.AddConfig({1, "first"});
    table.AddConfig({2, "second"});
    // The refused row is already in the list when the exception is raised, which is why three rows
    // are counted next.
    EXPECT_EQ(ThrownType([&] { table.AddConfig({1, "again"}); }), "DuplicateKeyException");
    ASSERT_EQ(table.GetAllConfig().size(), 3u);
    EXPECT_EQ(table.GetAllConfig()[2].Name, "again");
    ASSERT_NE(table.GetConfig(1), nullptr);
    // The failed insert must not redirect key 1 to the newer row.
    EXPECT_EQ(table.GetConfig(1)->Name, "first");
    EXPECT_EQ(table.GetConfig(1), &table.GetAllConfig()[0]);  // the index refers to the list's row
    EXPECT_TRUE(table.HasConfig(2));
    EXPECT_FALSE(table.HasConfig(3));
    EXPECT_EQ(table.GetConfig(3), nullptr);
}

TEST(GameConfigTableT1, TryAddConfigKeepsTheFirstRow) {
    ItemTable table;
    // Id 1 comes twice; the second one is dropped without an exception, leaving two rows.
    for (const auto& [id, name] :
         std::vector<std::pair<int, std::string>>{{1, "first"}, {2, "second"}, {1, "again"}}) {
        table.TryAddConfig({id, name});
    }
    ASSERT_EQ(table.GetAllConfig().size(), 2u);
    EXPECT_EQ(table.GetConfig(1)->Name, "first");
    EXPECT_EQ(table.GetAllConfig()[1].Name, "second");
}

TEST(GameConfigTableT2, GroupsAndLookups) {
    LevelTable table;
    table.AddConfig({1, "a", 10});
    table.AddConfig({2, "b", 20});
    table.AddConfig({1, "c", 30});
    // The row with value 20 was added between these two but belongs to key1 2, so the group skips
    // it and keeps insertion order.
    EXPECT_EQ(Values(table.GetConfigs(1)), (std::vector<int>{10, 30}));
    EXPECT_TRUE(table.GetConfigs(3).empty());
    EXPECT_FALSE(table.HasConfig(3, "a"));
    // Both 1 and "b" are known keys, but no row joins them, so a match on each key alone is not
    // enough.
    EXPECT_FALSE(table.HasConfig(1, "b"));
    EXPECT_TRUE(table.HasConfig(1, "c"));
    EXPECT_EQ(table.GetConfig(1, "b"), nullptr);
    EXPECT_EQ(table.GetConfig(2, "b")->Value, 20);

    EXPECT_EQ(ThrownType([&] { table.AddConfig({1, "a", 40}); }), "DuplicateKeyException");
    // The refused row counts in the list (3 + 1 = 4), while the lookup below still gives 10 and
    // not 40.
    EXPECT_EQ(table.GetAllConfig().size(), 4u);
    EXPECT_EQ(table.GetConfig(1, "a")->Value, 10);

    table.TryAddConfig({1, "a", 50});  // duplicate: dropped
    table.TryAddConfig({1, "d", 60});  // new key2 under a known key1
    table.TryAddConfig({3, "a", 70});  // new key1
    // Four rows, the refused one included, plus the two that were accepted make six.
    EXPECT_EQ(table.GetAllConfig().size(), 6u);
    // Neither 40 (refused by AddConfig) nor 50 (dropped) shows up, so the groups follow the index
    // and not the full list.
    EXPECT_EQ(Values(table.GetConfigs(1)), (std::vector<int>{10, 30, 60}));
    EXPECT_EQ(table.GetConfig(3, "a")->Value, 70);
}

TEST(GameConfigTableT3, GroupsFollowFirstAppearanceOfKey2) {
    DropTable table;
    table.AddConfig({1, "x", 1, 11});
    table.AddConfig({1, "y", 1, 21});
    table.AddConfig({1, "x", 2, 12});
    table.AddConfig({2, "x", 1, 99});
    // The rows went in as 11, 21, 12. The group comes back sorted by when its key2 was first seen,
    // so both "x" rows precede the "y" row.
    EXPECT_EQ(Values(table.GetConfigs(1)), (std::vector<int>{11, 12, 21}));
    EXPECT_EQ(Values(table.GetConfigs(1, "y")), (std::vector<int>{21}));
    EXPECT_TRUE(table.GetConfigs(1, "z").empty());
    EXPECT_TRUE(table.GetConfigs(3).empty());
    EXPECT_TRUE(table.GetConfigs(3, "x").empty());
    EXPECT_EQ(table.GetConfig(1, "x", 2)->Value, 12);
    EXPECT_EQ(table.GetConfig(1, "x", 3), nullptr);
    EXPECT_EQ(table.GetConfig(1, "z", 1), nullptr);
    EXPECT_TRUE(table.HasConfig(2, "x", 1));
    EXPECT_FALSE(table.HasConfig(2, "y", 1));

    EXPECT_EQ(ThrownType([&] { table.AddConfig({1, "y", 1, 0}); }), "DuplicateKeyException");
    EXPECT_EQ(table.GetAllConfig().size(), 5u);
    EXPECT_EQ(table.GetConfig(1, "y", 1)->Value, 21);

    table.TryAddConfig({1, "x", 1, 0});   // duplicate: dropped
    table.TryAddConfig({1, "y", 2, 22});  // new key3 in a known group
    table.TryAddConfig({1, "z", 1, 31});  // new key2
    table.TryAddConfig({4, "x", 1, 41});  // new key1
    EXPECT_EQ(table.GetAllConfig().size(), 8u);
    // 22 joins the "y" rows after 21, and 31 comes last because "z" appeared last. The refused row
    // with value 0 is absent.
    EXPECT_EQ(Values(table.GetConfigs(1)), (std::vector<int>{11, 12, 21, 22, 31}));
    EXPECT_EQ(table.GetConfig(4, "x", 1)->Value, 41);
}

TEST(GameConfigTable, RowsKeepTheirAddressesAsTheTableGrows) {
    ItemTable table;
    table.AddConfig({0, "zero"});
    // Taken before the table grows, so that the checks below would notice a row or list that
    // moved.
    const ItemConfig* first = table.GetConfig(0);
    const auto* list = &table.GetAllConfig();
    // Enough rows to make a plain vector reallocate many times, which would leave the early
    // pointer dangling.
    for (int i = 1; i < 2000; ++i)
        table.AddConfig({i, std::to_string(i)});
    EXPECT_EQ(table.GetConfig(0), first);
    EXPECT_EQ(first->Name, "zero");
    EXPECT_EQ(&table.GetAllConfig(), list);
    EXPECT_EQ(table.GetConfig(1999)->Name, "1999");
}

TEST(GameConfigTable, TableWithoutKeysKeepsTriedRows) {
    NoteTable table;
    // Both rows have Id 1, yet both are kept: with no key there are no duplicates.
    table.TryAddConfig({1, "a"});
    table.TryAddConfig({1, "b"});
    ASSERT_EQ(table.GetAllConfig().size(), 2u);
    EXPECT_EQ(table.GetAllConfig()[1].Name, "b");
}

}  // namespace
}  // namespace zelk::core
