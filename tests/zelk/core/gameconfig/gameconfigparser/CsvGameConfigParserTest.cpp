#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CorruptInputs.h"
#include "support/LogCapture.h"
#include "support/ThrownType.h"
#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/gameconfig/TestRecords.h"

namespace zelk::core {
namespace {

using test::ItemConfig;

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A record larger than the parser's zero-fill limit, with default member values that
// Unpack leaves alone, and an Unpack overload of its own beside the interface's.
struct WideRecord final : IGameConfigT1<int> {
    int Id = 0;
    int Untouched = 7;
    std::string Label = "default";
    std::vector<int> Tags{42};
    char Pad[160] = {};
    int UnpackedFromInt = 0;

    void Unpack(const DataRow& row) override { Id = row.Get<int>("Id"); }
    void Unpack(BinaryReader&) override {}
    void Unpack(int value) { UnpackedFromInt = value; }
    int GetKey() const override { return Id; }
};

TEST(CsvGameConfigParser, LargeRecordsAreMadeByTheirDefaultConstructor) {
    static_assert(sizeof(WideRecord) > 128);
    const auto rows = CsvGameConfigParser().Parse<WideRecord>(Bytes("Id\n1\n2\n"));
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].Id, i + 1);
        EXPECT_EQ(rows[i].Untouched, 7);
        EXPECT_EQ(rows[i].Label, "default");
        EXPECT_EQ(rows[i].Tags, std::vector<int>{42});
        EXPECT_EQ(rows[i].Pad[0], 0);
        EXPECT_EQ(rows[i].UnpackedFromInt, 0);
    }
}

TEST(CsvGameConfigParser, OneRecordPerDataRowInOrder) {
    test::LogCapture log;
    const auto items = CsvGameConfigParser().Parse<ItemConfig>(
        Bytes("Id,Name,Weight,Tags\r\n"
              "1,Sword,2.5,1|2\r\n"
              "2,\"Shield, round\",,\r\n"
              "3,\"Bow,0.5,\n"  // unterminated quote: logged, the cell runs to the line end
              "4,Axe,1,3\r\n"));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].Name, "Sword");
    EXPECT_EQ(items[0].Weight, 2.5f);
    EXPECT_EQ(items[0].Tags, (std::vector<int>{1, 2}));
    EXPECT_EQ(items[1].Name, "Shield, round");
    EXPECT_EQ(items[1].Weight, 0.0f);
    EXPECT_TRUE(items[1].Tags.empty());
    EXPECT_EQ(items[2].Name, "Bow,0.5,");
    EXPECT_EQ(items[3].Id, 4);
    EXPECT_EQ(items[3].Tags, (std::vector<int>{3}));
    // The Bow row has two cells only, so its Weight and Tags columns are missing.
    EXPECT_EQ(log.Texts(ELogLevel::Error),
              (std::vector<std::string>{"Csv line format error", "Can not find index: 2",
                                        "Can not find index: 3"}));
}

// Reads its fields out of header order, and a field that the header may name twice.
struct ShuffledConfig final : IGameConfigT1<int> {
    int Id = 0;
    std::string Name;
    std::string Note;
    void Unpack(const DataRow& row) override {
        Note = row.GetString("Note");
        Id = row.Get<int>("Id");
        Name = row.GetString("Name");
    }
    void Unpack(BinaryReader&) override {}
    int GetKey() const override { return Id; }
};

TEST(CsvGameConfigParser, ByNameReadsFindTheFirstMatchingColumnInAnyOrder) {
    const auto distinct = CsvGameConfigParser().Parse<ShuffledConfig>(Bytes("Id,Name,Note\n1,a,x\n2,b,y\n"));
    ASSERT_EQ(distinct.size(), 2u);
    EXPECT_EQ(distinct[1].Id, 2);
    EXPECT_EQ(distinct[1].Name, "b");
    EXPECT_EQ(distinct[1].Note, "y");

    // "Name" twice: every read of it is the first column of that name.
    const auto repeated =
        CsvGameConfigParser().Parse<ShuffledConfig>(Bytes("Note,Name,Id,Name\nx,first,1,second\n"));
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0].Name, "first");
    EXPECT_EQ(repeated[0].Id, 1);
}

// Keeps what Unpack sees of its row: the cells by index, the cell list, and a copy of the
// row read after the parse has moved on.
struct CellsConfig final : IGameConfigT1<int> {
    std::vector<std::string> ByIndex;
    std::vector<std::string> Values;
    std::string ByName;
    DataRow Copy;
    void Unpack(const DataRow& row) override {
        for (int i = 0; i < static_cast<int>(row.Values().size()); ++i)
            ByIndex.emplace_back(row.GetString(i));
        Values = row.Values();
        ByName = row.GetString("b");
        Copy = row;
    }
    void Unpack(BinaryReader&) override {}
    int GetKey() const override { return 0; }
};

TEST(CsvGameConfigParser, RowsLentToUnpackReadLikeTableRows) {
    // Plain, quoted, tabbed, trimmed and missing cells, lines shorter and longer than the header.
    const std::string text =
        "a,b,c\r\n"
        "1,2,3\r\n"
        " x , \"y, z\" ,\tw\r\n"
        "\"q\"\"r\",s\n"
        "\r\n"
        "only\n"
        "0123456789abcdefghij,\"0123456789, abcdefghij\",k,l,m\n";
    test::LogCapture quiet;
    const DataTable table = CsvDataParser().Parse(Bytes(text));
    const auto records = CsvGameConfigParser().Parse<CellsConfig>(Bytes(text));
    ASSERT_EQ(records.size(), table.DataRows().size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const DataRow& row = table.DataRows()[i];
        EXPECT_EQ(records[i].ByIndex, row.Values());
        EXPECT_EQ(records[i].Values, row.Values());
        EXPECT_EQ(records[i].ByName, row.GetString("b"));
        EXPECT_EQ(records[i].Copy.Values(), row.Values());
        ASSERT_NE(records[i].Copy.Fields(), nullptr);
        EXPECT_EQ(*records[i].Copy.Fields(), table.Fileds());
    }
}

TEST(CsvGameConfigParser, CorruptTextNeverEscapesAsAnythingButAFrameworkError) {
    test::LogCapture quiet;
    const std::string valid = "Id,Name,Weight,Tags\r\n1,\"Sword, long\",2.5,1|2\r\n2,Shield,4,3\r\n";
    test::ForEachCorruptVariant({valid.begin(), valid.end()}, 2000, [](const std::vector<uint8_t>& bytes) {
        try {
            (void)CsvGameConfigParser().Parse<ItemConfig>(bytes);
        } catch (const Exception&) {
        }
    });
}

TEST(CsvGameConfigParser, EmptyInputsGiveNoRecords) {
    for (const std::string_view text : {"", "\n\n", "Id,Name\n"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(CsvGameConfigParser().Parse<ItemConfig>(Bytes(text)).empty());
    }
}

TEST(CsvGameConfigParser, ConversionErrorsPropagate) {
    const CsvGameConfigParser parser;
    for (const std::string_view text :
         {"Id,Name,Weight,Tags\n1,a,,\nx,b,,\n", "Id,Name,Weight,Tags\n1,a,,1||2\n",
          "Id,Name,Weight,Tags\n1,a,heavy,\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(test::ThrownType([&] { (void)parser.Parse<ItemConfig>(Bytes(text)); }), "FormatException");
    }
}

}  // namespace
}  // namespace zelk::core
