// A floor under the CSV parse into a new list, in a file of its own so that its code does
// not change how the compiler inlines the measured parse's: the same text parsed into a
// new list of records that each hold an ItemRecord (8 bytes more) and read no field. The
// text check, the line and cell split and one record per row, what the field reads of
// BM_CsvParseRecords come on top of; its ratio is printed with the others.
#include <benchmark/benchmark.h>

#include "ItemTable.h"
#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

namespace zelk::core {
namespace {

struct UnreadItemRecord final : IGameConfigT1<int> {
    ItemRecord Item;

    void Unpack(const DataRow&) override {}
    void Unpack(BinaryReader&) override {}
    int GetKey() const override { return Item.Id; }
};

void BM_CsvFloorParseNoFieldRead(benchmark::State& state) {
    ParseIntoNewList<UnreadItemRecord>(state, CsvGameConfigParser(), bench_tables::CsvTable());
}
BENCHMARK(BM_CsvFloorParseNoFieldRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk::core
