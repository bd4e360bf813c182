// The table parser of the binary table format: an unsigned 32-bit little-endian record
// count, then the records back to back, each read by its type's Unpack(BinaryReader&).
// Bytes after the last record are ignored.
//
//   std::vector<ItemConfig> items = BinaryGameConfigParser().Parse<ItemConfig>(bytes);
//
// Errors of the reads (end of stream, negative counts, ...) and of Unpack propagate.
// Stateless: one parser may serve many loads on any threads.
#pragma once

#include "zelk/core/gameconfig/IGameConfigParser.h"

namespace zelk::core {

class BinaryGameConfigParser : public IGameConfigParser {
public:
    void ParseRecords(std::span<const uint8_t> data, IRecordSink& sink) const override;
};

}  // namespace zelk::core
