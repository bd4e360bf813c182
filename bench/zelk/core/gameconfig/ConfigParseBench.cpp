// Table parsing against the cost of merely touching the same bytes, both in this binary:
// - CSV: a generated 20 MB item table parsed into records (CsvGameConfigParser, every
//   cell read by field name and converted), against a plain scan of the same buffer that
//   finds each line feed with memchr.
// - Binary: 1,000,000 records parsed (BinaryGameConfigParser), against a memcpy of the
//   same bytes into a buffer allocated once.
// Each parse runs twice: into a new list (Parse<T>, as a table load does; the list's
// memory is fresh, so the kernel's first-touch page faults are part of the figure) and
// into a list whose memory is reused from the previous run (the parser's work alone).
// Destroying the records is not timed. After the runs the ratios are printed.
// Two more entries show the floor under the parses into a new list: the same number of
// default records constructed into a fresh list of the same reservation, no text read
// (the cost of the list's memory: the kernel's zeroing of fresh pages and the writes).
// ConfigParseFloors.cpp adds the CSV parse without field reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zelk/core/data/DataRow.h"
#include "zelk/core/gameconfig/IGameConfig.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryGameConfigParser.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReaderExtension.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryWriterExtension.h"
#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

#include "ItemTable.h"

ZELK_ENUM(bench_tables::EKind, Melee, Ranged, Magic);

namespace zelk::core {
namespace {

using bench_tables::CsvTable;
using bench_tables::kBinaryRecords;

// Parses into a list that keeps its memory from run to run.
template <class Record>
void ParseIntoReusedList(benchmark::State& state, const IGameConfigParser& parser,
                         const std::vector<uint8_t>& bytes) {
    std::vector<Record> rows;
    IGameConfigParser::RecordList<Record> list(rows);
    size_t records = 0;
    for (auto _ : state) {
        parser.ParseRecords(bytes, list);
        records = rows.size();
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        rows.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["records"] = static_cast<double>(records);
}

void BM_CsvParseRecords(benchmark::State& state) {
    ParseIntoNewList<ItemRecord>(state, CsvGameConfigParser(), CsvTable());
}
BENCHMARK(BM_CsvParseRecords)->Unit(benchmark::kMillisecond);

void BM_CsvParseRecordsReusedList(benchmark::State& state) {
    ParseIntoReusedList<ItemRecord>(state, CsvGameConfigParser(), CsvTable());
}
BENCHMARK(BM_CsvParseRecordsReusedList)->Unit(benchmark::kMillisecond);

void BM_CsvBaselineMemchrLines(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = CsvTable();
    size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        const uint8_t* p = bytes.data();
        const uint8_t* const end = p + bytes.size();
        while (p < end) {
            const void* lineEnd = std::memchr(p, '\n', static_cast<size_t>(end - p));
            if (lineEnd == nullptr)
                break;
            ++lines;
            p = static_cast<const uint8_t*>(lineEnd) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CsvBaselineMemchrLines)->Unit(benchmark::kMillisecond);

// Default records into a fresh list reserved as the parser reserves it and made as the
// parser makes them (RecordList::NewRecord), nothing read.
template <class Record>
void FillNewList(benchmark::State& state, size_t count, size_t reserve) {
    for (auto _ : state) {
        std::vector<Record> rows;
        IGameConfigParser::RecordList<Record> list(rows);
        list.Reserve(reserve);
        for (size_t i = 0; i < count; ++i)
            list.NewRecord();
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(count);
}

void BM_CsvFloorFillNewList(benchmark::State& state) {
    const std::vector<ItemRecord> parsed = CsvGameConfigParser().Parse<ItemRecord>(CsvTable());
    FillNewList<ItemRecord>(state, parsed.size(), parsed.capacity());
}
BENCHMARK(BM_CsvFloorFillNewList)->Unit(benchmark::kMillisecond);

void BM_BinaryParseRecords(benchmark::State& state) {
    ParseIntoNewList<BinaryItemRecord>(state, BinaryGameConfigParser(), BinaryTable());
}
BENCHMARK(BM_BinaryParseRecords)->Unit(benchmark::kMillisecond);

void BM_BinaryParseRecordsReusedList(benchmark::State& state) {
    ParseIntoReusedList<BinaryItemRecord>(state, BinaryGameConfigParser(), BinaryTable());
}
BENCHMARK(BM_BinaryParseRecordsReusedList)->Unit(benchmark::kMillisecond);

void BM_BinaryFloorFillNewList(benchmark::State& state) {
    FillNewList<BinaryItemRecord>(state, kBinaryRecords, kBinaryRecords);
}
BENCHMARK(BM_BinaryFloorFillNewList)->Unit(benchmark::kMillisecond);

void BM_BinaryBaselineMemcpy(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = BinaryTable();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["records"] = kBinaryRecords;
}
BENCHMARK(BM_BinaryBaselineMemcpy)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            _seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const char* label, const std::string& parse, const std::string& baseline,
                    double target) const {
        const auto p = _seconds.find(parse);
        const auto b = _seconds.find(baseline);
        if (p == _seconds.end() || b == _seconds.end() || p->second <= 0)
            return;
        const double ratio = b->second / p->second;
        std::printf("%s: %.3f of the baseline's speed (1/%.1f); target at least 1/%.0f\n", label, ratio,
                    1 / ratio, 1 / target);
    }

private:
    std::map<std::string, double> _seconds;
};

}  // namespace
}  // namespace zelk::core

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    zelk::core::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("CSV parse into a new list vs memchr line scan", "BM_CsvParseRecords",
                        "BM_CsvBaselineMemchrLines", 1.0 / 15);
    reporter.PrintRatio("CSV parse into a reused list vs memchr line scan", "BM_CsvParseRecordsReusedList",
                        "BM_CsvBaselineMemchrLines", 1.0 / 15);
    reporter.PrintRatio("CSV floor: default records into a new list vs memchr line scan",
                        "BM_CsvFloorFillNewList", "BM_CsvBaselineMemchrLines", 1.0 / 15);
    reporter.PrintRatio("CSV floor: parse into a new list, no field read, vs memchr line scan",
                        "BM_CsvFloorParseNoFieldRead", "BM_CsvBaselineMemchrLines", 1.0 / 15);
    reporter.PrintRatio("Binary parse into a new list vs memcpy", "BM_BinaryParseRecords",
                        "BM_BinaryBaselineMemcpy", 1.0 / 4);
    reporter.PrintRatio("Binary parse into a reused list vs memcpy", "BM_BinaryParseRecordsReusedList",
                        "BM_BinaryBaselineMemcpy", 1.0 / 4);
    reporter.PrintRatio("Binary floor: default records into a new list vs memcpy",
                        "BM_BinaryFloorFillNewList", "BM_BinaryBaselineMemcpy", 1.0 / 4);
    benchmark::Shutdown();
    return 0;
}
