/*
 * Checks changes to a parsed table's columns and the independence of copied, assigned and moved
 * tables. Rows resolve names through the field list they share with their table, so header and
 * cells have to change together, and a copy needs its rows bound to its own list. Reads by field
 * name after each change show whether that binding still holds.
 */
#include "zelk/core/data/DataTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "zelk/core/data/parser/CsvDataParser.h"

namespace zelk::core {
namespace {

using Cells = std::vector<std::string>;

TEST(DataTable, RemoveFieldRemovesTheColumnEverywhere) {
    // The last row has a single cell, so removing the second column has nothing to erase there.
    DataTable table = CsvDataParser().Parse("a,b,c\n1,2,3\n4,5,6\n7");
    test::LogCapture log;
    table.RemoveField("b");
    EXPECT_EQ(table.Fileds(), (Cells{"a", "c"}));
    EXPECT_EQ(table.DataRows()[0].Values(), (Cells{"1", "3"}));
    EXPECT_EQ(table.DataRows()[1].Values(), (Cells{"4", "6"}));
    EXPECT_EQ(table.DataRows()[2].Values(), Cells{"7"});  // too short to hold column b
    // Rows share the table's field list.
    EXPECT_EQ(table.DataRows()[1].Get<int>("c"), 6);

    table.RemoveField("z");
    EXPECT_EQ(table.Fileds(), (Cells{"a", "c"}));
    EXPECT_EQ(log.Texts(ELogLevel::Warning), Cells{"Invalid Field: z"});
    EXPECT_TRUE(log.Texts(ELogLevel::Error).empty());
}

TEST(DataTable, AddColumn) {
    DataTable table = CsvDataParser().Parse("a\n1\n2");
    test::LogCapture log;
    table.AddColumn("b", {"x", "y"});
    EXPECT_EQ(table.DataRows()[1].GetString("b"), "y");

    // One value for two rows: the error is logged and the rows keep their cells, but the field
    // name is added to the header.
    table.AddColumn("c", {"only one"});
    EXPECT_EQ(log.Texts(ELogLevel::Error), Cells{"Invalid Data Count"});
    EXPECT_EQ(table.Fileds(), (Cells{"a", "b", "c"}));
    EXPECT_EQ(table.DataRows()[0].Values(), (Cells{"1", "x"}));
}

TEST(DataTable, CopiesAreIndependent) {
    const DataTable original = CsvDataParser().Parse("a,b,c\n1,2,3");
    // Reading b and c by name would give wrong values if a change to a copy reached the original's
    // field list or cells.
    const auto expectOriginalIntact = [&original] {
        EXPECT_EQ(original.Fileds(), (Cells{"a", "b", "c"}));
        EXPECT_EQ(original.DataRows()[0].Get<int>("b"), 2);
        EXPECT_EQ(original.DataRows()[0].Get<int>("c"), 3);
    };

    DataTable copy = original;
    copy.RemoveField("b");
    copy.AddColumn("d", {"4"});
    expectOriginalIntact();
    EXPECT_EQ(copy.Fileds(), (Cells{"a", "c", "d"}));
    EXPECT_EQ(copy.DataRows()[0].Get<int>("c"), 3);  // the copy's rows read the copy's fields
    EXPECT_EQ(copy.DataRows()[0].Get<int>("d"), 4);

    DataTable assigned;
    // Goes through assignment to an existing table, a separate path from the copy construction
    // above.
    assigned = original;
    assigned.RemoveField("a");
    expectOriginalIntact();
    EXPECT_EQ(assigned.DataRows()[0].Get<int>("c"), 3);

    // Moving keeps the rows on the moved field list; the emptied table is still usable.
    DataTable moved = std::move(copy);
    moved.RemoveField("a");
    EXPECT_EQ(moved.DataRows()[0].Get<int>("d"), 4);
    // The moved-from table has no rows left, so an empty list of values matches its row count.
    copy.AddColumn("e", {});
    EXPECT_EQ(copy.Fileds(), Cells{"e"});
}

}  // namespace
}  // namespace zelk::core
