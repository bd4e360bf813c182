// The binary table's million records (BinaryItem of ItemTable.h) in the encodings a game
// team would otherwise use, decoded in the same run as BM_BinaryParseRecords (their
// times compare directly with it in bench/targets.tsv):
// - protobuf: the table as one message of repeated items (schema/ItemTable.proto),
//   parsed on an arena (the library's fast path for many small messages), then copied
//   into a new list of BinaryItemRecord, as the binary parser fills it; and the parse
//   alone, the messages kept as the records.
// - flatbuffers: the buffer verified (it comes from the network or the disk), then each
//   item's fields read into a new list of BinaryItemRecord.
// Each run fills a new list; the list's and the arena's destruction are not timed.
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <optional>
#include <string>
#include <vector>

#include "ItemTable.fbs.h"
#include "ItemTable.h"
#include "ItemTable.pb.h"

namespace zelk::core {
namespace {

using bench_tables::kBinaryRecords;

const std::string& ProtobufTable() {
    static const std::string bytes = [] {
        bench_pb::ItemTable table;
        for (int i = 0; i < kBinaryRecords; ++i) {
            const BinaryItemRecord r = BinaryItem(i);
            bench_pb::Item* item = table.add_items();
            item->set_id(r.Id);
            item->set_name(r.Name);
            item->set_level(r.Level);
            item->set_weight(r.Weight);
            item->set_price(r.Price);
            item->set_enabled(r.Enabled);
        }
        return table.SerializeAsString();
    }();
    return bytes;
}

const std::vector<uint8_t>& FlatbuffersTable() {
    static const std::vector<uint8_t> bytes = [] {
        flatbuffers::FlatBufferBuilder builder(size_t{64} << 20);
        std::vector<flatbuffers::Offset<bench_fb::Item>> items;
        items.reserve(kBinaryRecords);
        for (int i = 0; i < kBinaryRecords; ++i) {
            const BinaryItemRecord r = BinaryItem(i);
            items.push_back(bench_fb::CreateItem(builder, r.Id, builder.CreateString(r.Name), r.Level,
                                                 r.Weight, r.Price, r.Enabled));
        }
        builder.Finish(bench_fb::CreateItemTable(builder, builder.CreateVector(items)));
        return std::vector<uint8_t>(builder.GetBufferPointer(),
                                    builder.GetBufferPointer() + builder.GetSize());
    }();
    return bytes;
}

// Whether a decode produced the table's records (checked once, outside the timing).
bool SameAsWritten(const std::vector<BinaryItemRecord>& rows) {
    if (rows.size() != static_cast<size_t>(kBinaryRecords))
        return false;
    for (const int i : {0, 1, kBinaryRecords / 2 + 3, kBinaryRecords - 1}) {
        const BinaryItemRecord want = BinaryItem(i);
        const BinaryItemRecord& got = rows[static_cast<size_t>(i)];
        if (got.Id != want.Id || got.Name != want.Name || got.Level != want.Level ||
            got.Weight != want.Weight || got.Price != want.Price || got.Enabled != want.Enabled)
            return false;
    }
    return true;
}

// Runs `decode` (returning the new list) like ParseIntoNewList, after one checked run.
template <class Decode>
void RunIntoRecords(benchmark::State& state, size_t encodedBytes, Decode decode) {
    if (!SameAsWritten(decode())) {
        state.SkipWithError("the decode did not give the records written");
        return;
    }
    TimeIntoNewList(state, encodedBytes, decode);
    state.counters["encoded_MB"] = static_cast<double>(encodedBytes) / 1e6;
}

void BM_BinaryPeerProtobufIntoRecords(benchmark::State& state) {
    const std::string& bytes = ProtobufTable();
    RunIntoRecords(state, bytes.size(), [&] {
        std::vector<BinaryItemRecord> rows;
        google::protobuf::Arena arena;
        auto* table = google::protobuf::Arena::CreateMessage<bench_pb::ItemTable>(&arena);
        if (!table->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
            return rows;
        rows.reserve(static_cast<size_t>(table->items_size()));
        for (const bench_pb::Item& item : table->items()) {
            BinaryItemRecord& r = rows.emplace_back();
            r.Id = item.id();
            r.Name = item.name();
            r.Level = item.level();
            r.Weight = item.weight();
            r.Price = item.price();
            r.Enabled = item.enabled();
        }
        return rows;
    });
}
BENCHMARK(BM_BinaryPeerProtobufIntoRecords)->Unit(benchmark::kMillisecond);

// The parse alone: the messages on the arena are the records.
void BM_BinaryPeerProtobufDecode(benchmark::State& state) {
    const std::string& bytes = ProtobufTable();
    std::optional<google::protobuf::Arena> arena;
    for (auto _ : state) {
        arena.emplace();
        auto* table = google::protobuf::Arena::CreateMessage<bench_pb::ItemTable>(&*arena);
        if (!table->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
            table->items_size() != kBinaryRecords) {
            state.SkipWithError("protobuf did not parse the table");
            return;
        }
        benchmark::DoNotOptimize(table);
        state.PauseTiming();
        arena.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["records"] = kBinaryRecords;
}
BENCHMARK(BM_BinaryPeerProtobufDecode)->Unit(benchmark::kMillisecond);

void BM_BinaryPeerFlatbuffersIntoRecords(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = FlatbuffersTable();
    RunIntoRecords(state, bytes.size(), [&] {
        std::vector<BinaryItemRecord> rows;
        flatbuffers::Verifier::Options options;
        options.max_tables = 2 * kBinaryRecords;  // the default allows one million tables
        flatbuffers::Verifier verifier(bytes.data(), bytes.size(), options);
        if (!bench_fb::VerifyItemTableBuffer(verifier))
            return rows;
        const auto* items = bench_fb::GetItemTable(bytes.data())->items();
        rows.reserve(items->size());
        for (const bench_fb::Item* item : *items) {
            BinaryItemRecord& r = rows.emplace_back();
            r.Id = item->id();
            r.Name = item->name()->str();
            r.Level = item->level();
            r.Weight = item->weight();
            r.Price = item->price();
            r.Enabled = item->enabled();
        }
        return rows;
    });
}
BENCHMARK(BM_BinaryPeerFlatbuffersIntoRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk::core
