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
    /// Where a parser puts records, in data order. A parser asks for each new record and
    /// unpacks it before asking for the next, either one at a time (NewRecord) or through
    /// the Unpack calls, which a sink that knows the record type serves without a virtual
    /// call per record.
    class IRecordSink {
    public:
        /// A hint: about `count` records follow.
        virtual void Reserve(size_t count) = 0;
        /// A new, default-constructed record at the end of the list.
        virtual IGameConfig& NewRecord() = 0;
        /// Appends one record unpacked from `row`.
        virtual void UnpackRecord(const DataRow& row) { NewRecord().Unpack(row); }
        /// Appends `count` records unpacked one after another from `reader`; an error stops
        /// it with the records before it appended.
        virtual void UnpackRecords(BinaryReader& reader, size_t count) {
            for (size_t i = 0; i < count; ++i)
                NewRecord().Unpack(reader);
        }

    protected:
        ~IRecordSink() = default;
    };

    /// The sink that appends to a list of ConfigT (`records`, which must outlive it).
    template <GameConfigRecord ConfigT>
    class RecordList final : public IRecordSink {
    public:
        /// Appends to `records`, keeping what it holds already.
        explicit RecordList(std::vector<ConfigT>& records) noexcept : _records(records) {}

        void Reserve(size_t count) override {
            // The hint may come from a corrupt file: reserve at most 64 MB up front and let
            // the list grow beyond that as records really arrive.
            _records.reserve(std::min(count, (size_t{64} << 20) / sizeof(ConfigT)));
            // A fresh list is memory that is filled once, front to back.
            detail::AdviseHugePages(_records.data(), _records.capacity() * sizeof(ConfigT));
        }
        IGameConfig& NewRecord() override { return New(); }
        // The compiler sees each record made as a ConfigT here, so it may call (and inline)
        // ConfigT's Unpack directly.
        void UnpackRecord(const DataRow& row) override { UnpackAs(New(), row); }
        void UnpackRecords(BinaryReader& reader, size_t count) override {
            for (size_t i = 0; i < count; ++i)
                UnpackAs(New(), reader);
        }

    private:
        // Converts to a default-initialised ConfigT. emplace_back() value-initialises the
        // record, zero-filling the whole object before its constructor runs: a few vector
        // stores for a small record, but a string instruction slow to start for a larger
        // one (beyond 128 bytes with GCC), which the parse then paid for each row. Made
        // from this, the record is made by its default constructor alone (the compiler
        // builds the conversion's result in the list's storage; were it not to, the record
        // would be moved there).
        static constexpr size_t kZeroFillMax = 128;
        struct DefaultInitialised {
            operator ConfigT() const {  // NOLINT(google-explicit-constructor): used by emplace_back
                ConfigT record;
                return record;
            }
        };

        ConfigT& New() {
            if constexpr (sizeof(ConfigT) > kZeroFillMax) {
                return _records.emplace_back(DefaultInitialised{});
            } else {
                return _records.emplace_back();
            }
        }

        // record.Unpack(source) without the virtual call: the record is a ConfigT exactly,
        // so the Unpack that lookup finds in ConfigT is the one a virtual call would reach.
        // Where ConfigT's own overloads make that lookup find no single exact match, the
        // call goes through the interface.
        template <class Source>
        static void UnpackAs(ConfigT& record, Source& source) {
            if constexpr (requires {
                              static_cast<void (ConfigT::*)(Source&)>(&ConfigT::Unpack);
                              record.ConfigT::Unpack(source);
                          }) {
                record.ConfigT::Unpack(source);
            } else {
                static_cast<IGameConfig&>(record).Unpack(source);
            }
        }

        std::vector<ConfigT>& _records;
    };

    virtual ~IGameConfigParser() = default;

    /// Every record of `data`, in data order. What ParseRecords throws for malformed data
    /// passes through; no partial list is returned.
    template <GameConfigRecord ConfigT>
    std::vector<ConfigT> Parse(std::span<const uint8_t> data) const;

    /// The type-erased parse that implementations provide.
    virtual void ParseRecords(std::span<const uint8_t> data, IRecordSink& sink) const = 0;
};

template <GameConfigRecord ConfigT>
std::vector<ConfigT> IGameConfigParser::Parse(std::span<const uint8_t> data) const {
    std::vector<ConfigT> records;
    RecordList<ConfigT> sink(records);
    ParseRecords(data, sink);
    return records;
}

}  // namespace zelk::core
