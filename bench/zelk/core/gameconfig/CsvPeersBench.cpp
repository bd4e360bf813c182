// The CSV table of ItemTable.h parsed by the parsers a game team would otherwise reach
// for, into the same ItemRecord fields as BM_CsvParseRecords and from the same bytes, so
// their rates compare directly with it (bench/targets.tsv):
// - fast-cpp-csv-parser (libfccp): CSVReader over the buffer in memory, nine columns by
//   header name, quotes "" escaped, its own number conversions; the remaining fields
//   (the enumeration, the flag, the tag list) converted as the record does.
// - libcsv: its push parser over the whole buffer, fields NUL-terminated, each cell
//   converted with std::from_chars by its column.
// As for BM_CsvParseRecords, each run fills a new list and its destruction is not timed;
// neither peer knows the row count ahead, so their lists grow as rows come.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <libfccp/csv.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ItemTable.h"

namespace zelk::core {
namespace {

using bench_tables::CsvTable;
using bench_tables::EKind;

EKind KindOf(std::string_view name) {
    return name == "Ranged" ? EKind::Ranged : name == "Magic" ? EKind::Magic : EKind::Melee;
}

// "1|2|3" into its numbers.
std::vector<int> TagsOf(std::string_view text) {
    std::vector<int> tags;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        int value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        if (ec == std::errc())
            tags.push_back(value);
        p = next < end && *next == '|' ? next + 1 : (next == p ? end : next);
    }
    return tags;
}

template <class T>
T NumberOf(std::string_view text) {
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Whether a peer read the table as the record does: one record a data line, and the
// fields of rows 8 (quoted text with a comma) and 9 as ItemTable.h wrote them.
bool ReadAsWritten(const std::vector<ItemRecord>& rows, const std::vector<uint8_t>& bytes) {
    const auto lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (rows.size() + 1 != lines || rows.size() < 10)
        return false;
    const ItemRecord& a = rows[8];
    const ItemRecord& b = rows[9];
    return a.Id == 100008 && a.Desc == "Sharp, light" && a.Kind == EKind::Magic &&
           a.Tags == std::vector{1, 8, 8} && b.Name == "item_100009" && b.Level == 9 && b.Weight == 9.9f &&
           b.Price == 900 && b.Enabled && b.Desc == "plain";
}

// Runs `parse` (returning the new list) as BM_CsvParseRecords runs its parse, after one
// run that checks what it read.
template <class Parse>
void RunCsvPeer(benchmark::State& state, Parse parse) {
    const std::vector<uint8_t>& bytes = CsvTable();
    if (!ReadAsWritten(parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()), bytes)) {
        state.SkipWithError("the peer did not read the table as it was written");
        return;
    }
    TimeIntoNewList(state, bytes.size(),
                    [&] { return parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()); });
}

void BM_CsvPeerFastCppCsvParser(benchmark::State& state) {
    RunCsvPeer(state, [](const char* data, size_t size) {
        std::vector<ItemRecord> rows;
        io::CSVReader<9, io::trim_chars<' ', '\t'>, io::double_quote_escape<',', '"'>> in("items.csv", data,
                                                                                          data + size);
        in.read_header(io::ignore_no_column, "Id", "Name", "Kind", "Level", "Weight", "Price", "Enabled",
                       "Tags", "Desc");
        char* kind = nullptr;
        char* tags = nullptr;
        int enabled = 0;
        long long price = 0;
        for (;;) {
            ItemRecord& r = rows.emplace_back();
            if (!in.read_row(r.Id, r.Name, kind, r.Level, r.Weight, price, enabled, tags, r.Desc)) {
                rows.pop_back();
                break;
            }
            r.Kind = KindOf(kind);
            r.Price = price;
            r.Enabled = enabled != 0;
            r.Tags = TagsOf(tags);
        }
        return rows;
    });
}
BENCHMARK(BM_CsvPeerFastCppCsvParser)->Unit(benchmark::kMillisecond);

// libcsv's callbacks fill the record of the current row, column by column.
struct LibcsvSink {
    std::vector<ItemRecord> rows;
    ItemRecord row;
    int column = 0;
    bool header = true;

    static void Field(void* cell, size_t size, void* self) {
        auto& s = *static_cast<LibcsvSink*>(self);
        const std::string_view text(static_cast<const char*>(cell), cell != nullptr ? size : 0);
        if (s.header) {
            ++s.column;
            return;
        }
        ItemRecord& r = s.row;
        switch (s.column++) {
            case 0:
                r.Id = NumberOf<int>(text);
                break;
            case 1:
                r.Name.assign(text);
                break;
            case 2:
                r.Kind = KindOf(text);
                break;
            case 3:
                r.Level = NumberOf<int>(text);
                break;
            case 4:
                r.Weight = NumberOf<float>(text);
                break;
            case 5:
                r.Price = NumberOf<int64_t>(text);
                break;
            case 6:
                r.Enabled = text == "1";
                break;
            case 7:
                r.Tags = TagsOf(text);
                break;
            case 8:
                r.Desc.assign(text);
                break;
            default:
                break;
        }
    }
    static void RowEnd(int, void* self) {
        auto& s = *static_cast<LibcsvSink*>(self);
        if (!s.header)
            s.rows.push_back(std::move(s.row));
        s.row = ItemRecord();
        s.header = false;
        s.column = 0;
    }
};

void BM_CsvPeerLibcsv(benchmark::State& state) {
    RunCsvPeer(state, [&state](const char* data, size_t size) {
        LibcsvSink sink;
        csv_parser parser;
        if (csv_init(&parser, CSV_APPEND_NULL) != 0) {
            state.SkipWithError("csv_init failed");
            return sink.rows;
        }
        if (csv_parse(&parser, data, size, LibcsvSink::Field, LibcsvSink::RowEnd, &sink) != size)
            state.SkipWithError(csv_strerror(csv_error(&parser)));
        csv_fini(&parser, LibcsvSink::Field, LibcsvSink::RowEnd, &sink);
        csv_free(&parser);
        return std::move(sink.rows);
    });
}
BENCHMARK(BM_CsvPeerLibcsv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk::core
