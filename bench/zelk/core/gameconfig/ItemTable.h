// What the table parse benchmarks of this folder share: the item table's enumeration,
// records, CSV text and binary table (each generated once per process), and the parse
// into a new list.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zelk/core/data/DataRow.h"
#include "zelk/core/gameconfig/IGameConfig.h"
#include "zelk/core/gameconfig/IGameConfigParser.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReader.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReaderExtension.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryWriterExtension.h"

namespace bench_tables {
enum class EKind { Melee = 0, Ranged = 1, Magic = 2 };

inline constexpr size_t kCsvBytes = 20u << 20;
inline constexpr int kBinaryRecords = 1000000;

// Rows like: 100042,item_100042,Ranged,42,12.5,4200,1,1|2|3,"Sharp, light"
inline const std::vector<uint8_t>& CsvTable() {
    static const std::vector<uint8_t> bytes = [] {
        static const char* const kinds[] = {"Melee", "Ranged", "Magic"};
        std::string text = "Id,Name,Kind,Level,Weight,Price,Enabled,Tags,Desc\r\n";
        char line[160];
        for (int i = 0; text.size() < kCsvBytes; ++i) {
            const int id = 100000 + i;
            const int n = std::snprintf(line, sizeof line, "%d,item_%d,%s,%d,%d.%d,%d,%d,%d|%d|%d,%s\r\n", id,
                                        id, kinds[i % 3], i % 100, i % 50, i % 10, (i % 1000) * 100, i % 2,
                                        i % 7, i % 11, i % 13, i % 8 == 0 ? "\"Sharp, light\"" : "plain");
            text.append(line, static_cast<size_t>(n));
        }
        return std::vector<uint8_t>(text.begin(), text.end());
    }();
    return bytes;
}
}  // namespace bench_tables

// Unnamed, as when the record was defined in the benchmark file itself: each file gets its
// own ItemRecord, compiled and inlined within that file.
namespace zelk::core {
namespace {

using bench_tables::EKind;

struct ItemRecord final : IGameConfigT1<int> {
    int Id = 0;
    std::string Name;
    EKind Kind = EKind::Melee;
    int Level = 0;
    float Weight = 0;
    int64_t Price = 0;
    bool Enabled = false;
    std::vector<int> Tags;
    std::string Desc;

    void Unpack(const DataRow& row) override {
        Id = row.Get<int>("Id");
        Name = row.GetString("Name");
        Kind = row.GetEnum<EKind>("Kind");
        Level = row.Get<int>("Level");
        Weight = row.Get<float>("Weight");
        Price = row.Get<int64_t>("Price");
        Enabled = row.Get<bool>("Enabled");
        Tags = row.GetList<int>("Tags", '|');
        Desc = row.GetString("Desc");
    }
    void Unpack(BinaryReader&) override {}
    int GetKey() const override { return Id; }
};

struct BinaryItemRecord final : IGameConfigT1<int> {
    int Id = 0;
    int Level = 0;
    std::string Name;
    float Weight = 0;
    bool Enabled = false;
    int64_t Price = 0;

    void Unpack(const DataRow&) override {}
    void Unpack(BinaryReader& reader) override {
        Id = reader.ReadInt32();
        reader.ReadString(Name);
        Level = reader.ReadInt32();
        Weight = reader.ReadSingle();
        Price = reader.ReadInt64();
        Enabled = reader.ReadBoolean();
    }
    int GetKey() const override { return Id; }
};

// Record `i` of the binary table: the values every binary encoding of this folder holds.
inline BinaryItemRecord BinaryItem(int i) {
    BinaryItemRecord r;
    r.Id = 100000 + i;
    r.Name = "item_" + std::to_string(100000 + i);
    r.Level = i % 100;
    r.Weight = static_cast<float>(i % 50) + 0.5f;
    r.Price = static_cast<int64_t>(i % 1000) * 100;
    r.Enabled = i % 2 == 1;
    return r;
}

// The binary table of kBinaryRecords records, as the binary parser reads them (generated once).
inline const std::vector<uint8_t>& BinaryTable() {
    static const std::vector<uint8_t> bytes = [] {
        BinaryWriter writer;
        writer.WriteUInt32(bench_tables::kBinaryRecords);
        for (int i = 0; i < bench_tables::kBinaryRecords; ++i) {
            const BinaryItemRecord r = BinaryItem(i);
            writer.WriteInt32(r.Id);
            writer.WriteString(r.Name);
            writer.WriteInt32(r.Level);
            writer.WriteSingle(r.Weight);
            writer.WriteInt64(r.Price);
            writer.WriteBoolean(r.Enabled);
        }
        return writer.TakeBytes();
    }();
    return bytes;
}

// Times `make` (which returns a new list of records) run after run; the list's
// destruction is not timed. The rate counts `bytes` a run.
template <class Make>
void TimeIntoNewList(benchmark::State& state, size_t bytes, Make make) {
    size_t records = 0;
    for (auto _ : state) {
        auto rows = make();
        records = rows.size();
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["records"] = static_cast<double>(records);
}

// Parses into a new list each run.
template <class Record>
void ParseIntoNewList(benchmark::State& state, const IGameConfigParser& parser,
                      const std::vector<uint8_t>& bytes) {
    TimeIntoNewList(state, bytes.size(), [&] { return parser.Parse<Record>(bytes); });
}

}  // namespace
}  // namespace zelk::core
