// The contract of a table parser: bytes of one table file to its records, one per row or
// record of the data, in data order. Implementations: CsvGameConfigParser and
// BinaryGameConfigParser.
//
//   std::vector<ItemConfig> items = parser.Parse<ItemConfig>(bytes);
//
// Parse errors (and a record's own Unpack errors) propagate to the caller. A parser is
// stateless: one instance may serve many loads on any threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zelk/core/base/detail/HugePages.h"
#include "zelk/core/gameconfig/IGameConfig.h"

namespace zelk::core {

class IGameConfigParser {
public:
    /// Where a parser puts records: it asks for each new, default-constructed record in
    /// data order and unpacks it before asking for the next.
    class IRecordSink {
    public:
        /// A hint: about `count` records follow.
        virtual void Reserve(size_t count) = 0;
        virtual IGameConfig& NewRecord() = 0;

    protected:
        ~IRecordSink() = default;
    };

    virtual ~IGameConfigParser() = default;

    template <GameConfigRecord ConfigT>
    std::vector<ConfigT> Parse(std::span<const uint8_t> data) const;

    /// The type-erased parse that implementations provide.
    virtual void ParseRecords(std::span<const uint8_t> data, IRecordSink& sink) const = 0;
};

template <GameConfigRecord ConfigT>
std::vector<ConfigT> IGameConfigParser::Parse(std::span<const uint8_t> data) const {
    class Sink final : public IRecordSink {
    public:
        // The hint may come from a corrupt file: reserve at most 64 MB up front and let
        // the list grow beyond that as records really arrive.
        void Reserve(size_t count) override {
            records.reserve(std::min(count, (size_t{64} << 20) / sizeof(ConfigT)));
            // The list is fresh memory that is filled once, front to back.
            detail::AdviseHugePages(records.data(), records.capacity() * sizeof(ConfigT));
        }
        IGameConfig& NewRecord() override { return records.emplace_back(); }
        std::vector<ConfigT> records;
    };
    Sink sink;
    ParseRecords(data, sink);
    return std::move(sink.records);
}

}  // namespace zelk::core
