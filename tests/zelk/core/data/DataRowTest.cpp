/*
 * Checks how a parsed row turns its text cells into typed values, looked up by field name or by
 * index. A CSV text is parsed once per test into a table, and three references pick out a valid
 * row, an empty row and a row with malformed cells. The tests separate three outcomes: an empty
 * cell reads quietly as an empty value, a malformed cell throws, and a missing field or index logs
 * an error and reads as empty.
 */
#include "zelk/core/data/DataRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/ThrownType.h"
#include "zelk/core/data/parser/CsvDataParser.h"

namespace data_row_test {
// None is 0, the value that an empty cell must read as.
enum class EKind { None = 0, Melee = 1, Ranged = 2 };
}  // namespace data_row_test
ZELK_ENUM(data_row_test::EKind, None, Melee, Ranged);

namespace zelk::core {
namespace {

using data_row_test::EKind;
using test::ThrownType;
using Cells = std::vector<std::string>;

class DataRowTest : public ::testing::Test {
protected:
    DataRowTest()
        : table(CsvDataParser().Parse("Id,Name,Kind,Tags,Grid,Cost,Flag,Rate\n"
                                      "7,Sword,Ranged,1|2|3,\"1,2|3\",\"1,10|2,20\",1,0.5\n"
                                      ",,,,,,,\n"
                                      "x,,Purple,1||2,,\"1,10|1,20\",yes,\n")),
          full(table.DataRows()[0]),
          empty(table.DataRows()[1]),
          bad(table.DataRows()[2]) {}

    // Must stay declared before the references: members are initialized in declaration order, and
    // the references point at rows this table owns.
    DataTable table;
    const DataRow& full;
    const DataRow& empty;
    const DataRow& bad;
};

TEST_F(DataRowTest, TypedReadsByNameAndIndex) {
    EXPECT_EQ(full.Get<int>("Id"), 7);
    EXPECT_EQ(full.Get<int>(0), 7);
    EXPECT_EQ(full.GetString("Name"), "Sword");
    EXPECT_EQ(full.Get<std::string>(1), "Sword");
    EXPECT_EQ(full.GetEnum<EKind>("Kind"), EKind::Ranged);
    EXPECT_EQ(full.GetList<int>("Tags", '|'), (std::vector<int>{1, 2, 3}));
    // The first separator splits the outer list and the second splits each item, so 1,2|3 gives
    // {1, 2} and {3}.
    EXPECT_EQ(full.GetListList<int>("Grid", '|', ','), (std::vector<std::vector<int>>{{1, 2}, {3}}));
    const auto cost = full.GetDict<int, int>("Cost", '|', ',');
    // Copying the entries into a vector makes the comparison cover their order as well as their
    // content.
    EXPECT_EQ((std::vector<std::pair<int, int>>(cost.begin(), cost.end())),
              (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}}));
    EXPECT_TRUE(full.Get<bool>("Flag"));
    EXPECT_EQ(full.Get<double>("Rate"), 0.5);
}

TEST_F(DataRowTest, EmptyCellsReadAsEmptyValuesWithoutConverting) {
    test::LogCapture log;
    EXPECT_EQ(empty.Get<int>("Id"), 0);
    EXPECT_EQ(empty.Get<std::string>("Name"), "");
    EXPECT_EQ(empty.GetEnum<EKind>("Kind"), EKind::None);
    EXPECT_TRUE(empty.GetList<int>("Tags", '|').empty());
    EXPECT_TRUE(empty.GetListList<int>("Grid", '|', ',').empty());
    EXPECT_TRUE((empty.GetDict<int, int>("Cost", '|', ',').empty()));
    EXPECT_FALSE(empty.Get<bool>("Flag"));
    // An empty cell still exists, so unlike a missing field it must not log anything.
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(DataRowTest, ConversionErrorsPropagate) {
    EXPECT_EQ(ThrownType([&] { (void)bad.Get<int>("Id"); }), "FormatException");
    EXPECT_EQ(ThrownType([&] { (void)bad.GetEnum<EKind>("Kind"); }), "ArgumentException");
    // The cell 1||2 holds an empty item between two numbers. That is a format error, although a
    // wholly empty cell reads as an empty list.
    EXPECT_EQ(ThrownType([&] { (void)bad.GetList<int>("Tags", '|'); }), "FormatException");
    // Both pairs in 1,10|1,20 use the key 1; the second is refused and doesn't overwrite the
    // first.
    EXPECT_EQ(ThrownType([&] { (void)bad.GetDict<int, int>("Cost", '|', ','); }), "DuplicateKeyException");
    EXPECT_EQ(ThrownType([&] { (void)bad.Get<bool>("Flag"); }), "FormatException");
}

TEST_F(DataRowTest, MissingFieldsAndIndexesLogAndReadEmpty) {
    test::LogCapture log;
    EXPECT_EQ(full.GetFieldIndex("Rate"), 7);
    // A missing name logs twice: once for the failed name lookup, then again when the resulting
    // index -1 is read.
    EXPECT_EQ(full.Get<int>("Level"), 0);
    EXPECT_EQ(full.GetString(8), "");
    EXPECT_EQ(log.Texts(ELogLevel::Error),
              (Cells{"Cant Not Find Filed: Level, All Fields Are: Id,Name,Kind,Tags,Grid,Cost,Flag,Rate",
                     "Can not find index: -1", "Can not find index: 8"}));

    log.Clear();
    // A default-constructed row has no fields, so the lookup must still give -1 and the message
    // lists nothing after its colon.
    const DataRow fresh;
    EXPECT_EQ(fresh.GetFieldIndex("Id"), -1);
    EXPECT_EQ(log.Texts(ELogLevel::Error), Cells{"Cant Not Find Filed: Id, All Fields Are: "});
}

}  // namespace
}  // namespace zelk::core
