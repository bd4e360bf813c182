#include "zelk/core/data/parser/CsvDataParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CsvReference.h"
#include "support/LogCapture.h"

namespace zelk::core {
namespace {

using Cells = std::vector<std::string>;

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(CsvDataParser, CellRules) {
    struct Case {
        std::string line;
        Cells cells;
        bool formatError;
    };
    const std::vector<Case> cases = {
        {"1,\"x, y\",3", {"1", "x, y", "3"}, false},
        {"\"ab\"\"cd\"", {"abcd"}, false},  // a doubled quote closes and reopens quoting
        {"1,\"open", {"1", "open"}, true},
        {"1,\"open, still\tin", {"1", "open, still\tin"}, true},
        {"a,b,", {"a", "b", ""}, false},
        {",", {"", ""}, false},
        {"a\tb", {"ab"}, false},  // tabs outside quotes are dropped wherever they stand
        {"\"a\tb\"", {"a\tb"}, false},
        {"\" x \", \"y\" ", {"x", "y"}, false},  // cells are trimmed even inside quotes
        {"  a  ,  b  ", {"a", "b"}, false},
        {"a\r,b", {"a", "b"}, false},
        {"\"a,b\"c,d", {"a,bc", "d"}, false},
        {"a\"b\"c", {"abc"}, false},
        {"a\"\t\"b", {"a\tb"}, false},
        {"\xE5\x90\x8D,\"\xE5\x80\xA4, 2\"", {"\xE5\x90\x8D", "\xE5\x80\xA4, 2"}, false},
    };
    const CsvDataParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::LogCapture log;
        const DataTable table = parser.Parse("h\n" + c.line);
        ASSERT_EQ(table.DataRows().size(), 1u);
        EXPECT_EQ(table.DataRows()[0].Values(), c.cells);
        EXPECT_EQ(log.Texts(ELogLevel::Error), c.formatError ? Cells{"Csv line format error"} : Cells{});
    }
}

using test::ReferenceCells;

// Lines of up to 90 bytes (so cells and quotes fall on every position of the splitter's
// 16-byte steps) from letters, commas, quotes, tabs, spaces, carriage returns and a
// two-byte character.
std::vector<std::string> GeneratedLines(int count, uint32_t maxLength = 90) {
    static const std::vector<std::string> pieces = {"a", "b",  "c",  "d", "e",  ",",
                                                    ",", "\"", "\t", " ", "\r", "\xC3\xA9"};
    uint32_t seed = 99;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        for (uint32_t n = 1 + next() % maxLength; line.size() < n;)
            line += pieces[next() % pieces.size()];
        lines.push_back(line);
    }
    return lines;
}

TEST(CsvDataParser, SplitterAgreesWithTheCellRulesOnGeneratedLines) {
    const std::vector<std::string> lines = GeneratedLines(1500);
    std::string text = "h";
    std::vector<Cells> expected;
    size_t unterminatedLines = 0;
    for (const std::string& line : lines) {
        text += "\n" + line;
        bool unterminated = false;
        expected.push_back(ReferenceCells(line, unterminated));
        unterminatedLines += unterminated;
    }
    const CsvDataParser parser;
    {
        // All lines in one text: the splitter reads ahead into the lines that follow.
        test::LogCapture log;
        const DataTable table = parser.Parse(Bytes(text));
        ASSERT_EQ(table.DataRows().size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(testing::PrintToString(lines[i]));
            EXPECT_EQ(table.DataRows()[i].Values(), expected[i]);
        }
        EXPECT_EQ(log.Texts(ELogLevel::Error).size(), unterminatedLines);
    }
    // Each line at the very end of its own buffer: nothing to read ahead into.
    test::LogCapture quiet;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(lines[i]));
        const DataTable table = parser.Parse(Bytes("h\n" + lines[i]));
        ASSERT_EQ(table.DataRows().size(), 1u);
        EXPECT_EQ(table.DataRows()[0].Values(), expected[i]);
    }
}

TEST(CsvDataParser, LongLinesOfManyCellsAgreeWithTheCellRules) {
    // Lines over many 64-byte blocks, with hundreds of cells: the cell list grows while a
    // line is split, and escaped cells restart the scan in the middle of blocks.
    std::string text = "h";
    std::vector<Cells> expected;
    for (const std::string& line : GeneratedLines(40, 2000)) {
        text += "\n" + line;
        bool unterminated = false;
        expected.push_back(ReferenceCells(line, unterminated));
    }
    text += "\n" + std::string(999, ',');
    expected.push_back(Cells(1000, ""));
    test::LogCapture quiet;
    const DataTable table = CsvDataParser().Parse(text);
    ASSERT_EQ(table.DataRows().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.DataRows()[i].Values(), expected[i]);
    }
}

TEST(CsvDataParser, HeaderAndLines) {
    const CsvDataParser parser;
    {
        const DataTable table = parser.Parse(Bytes("a,b\r\n1,2\r\n"));
        EXPECT_EQ(table.Fileds(), (Cells{"a", "b"}));
        ASSERT_EQ(table.DataRows().size(), 1u);
        EXPECT_EQ(table.DataRows()[0].Values(), (Cells{"1", "2"}));
        EXPECT_EQ(table.DataRows()[0].Fields(), table.SharedFileds().get());
    }
    for (const std::string_view text : {"", "\n\n\n"}) {
        const DataTable table = parser.Parse(Bytes(text));
        EXPECT_TRUE(table.Fileds().empty());
        EXPECT_TRUE(table.DataRows().empty());
    }
    {
        const DataTable table = parser.Parse("Id,Name\n");
        EXPECT_EQ(table.Fileds(), (Cells{"Id", "Name"}));
        EXPECT_TRUE(table.DataRows().empty());
    }
}

TEST(CsvDataParser, LongCellsAndTheNextLineStaySeparate) {
    // Cells longer than the splitter's 16-byte steps, breaks just past a step, and a next
    // line full of commas right behind a short line.
    const DataTable table = CsvDataParser().Parse(
        "h\n"
        "abcdefghijklmnopqrstuvwxyz0123,\"quoted, long cell over sixteen\",x\tyz\n"
        "0123456789abcdef,0123456789abcde\t,\"\"\n"
        "short\n"
        ",,,,");
    ASSERT_EQ(table.DataRows().size(), 4u);
    EXPECT_EQ(table.DataRows()[0].Values(),
              (Cells{"abcdefghijklmnopqrstuvwxyz0123", "quoted, long cell over sixteen", "xyz"}));
    EXPECT_EQ(table.DataRows()[1].Values(), (Cells{"0123456789abcdef", "0123456789abcde", ""}));
    EXPECT_EQ(table.DataRows()[2].Values(), Cells{"short"});
    EXPECT_EQ(table.DataRows()[3].Values(), (Cells{"", "", "", "", ""}));
}

TEST(CsvDataParser, LineOfOnlyCarriageReturnIsARowWithoutCells) {
    test::LogCapture log;
    const DataTable table = CsvDataParser().Parse("a,b\n\r\n1,2");
    ASSERT_EQ(table.DataRows().size(), 2u);
    EXPECT_TRUE(table.DataRows()[0].Values().empty());
    EXPECT_EQ(table.DataRows()[1].Values(), (Cells{"1", "2"}));
    EXPECT_EQ(table.DataRows()[0].GetString(0), "");
    EXPECT_EQ(log.Texts(ELogLevel::Error), Cells{"Can not find index: 0"});
}

TEST(CsvDataParser, ByteOrderMarkIsSkipped) {
    const DataTable table = CsvDataParser().Parse(Bytes("\xEF\xBB\xBFId,Name\n7,x"));
    EXPECT_EQ(table.Fileds(), (Cells{"Id", "Name"}));
    EXPECT_EQ(table.DataRows()[0].Get<int>("Id"), 7);
}

TEST(CsvDataParser, IllFormedUtf8IsReplacedNotFatal) {
    const DataTable table = CsvDataParser().Parse(Bytes("a,b\n\xFF,\xE5\x90\n1,2"));
    ASSERT_EQ(table.DataRows().size(), 2u);
    EXPECT_EQ(table.DataRows()[0].Values(), (Cells{"\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
    EXPECT_EQ(table.DataRows()[1].Values(), (Cells{"1", "2"}));
}

}  // namespace
}  // namespace zelk::core
