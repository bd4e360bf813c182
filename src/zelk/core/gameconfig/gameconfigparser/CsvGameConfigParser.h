// The table parser of CSV text (see CsvDataParser for the text rules): one record per
// data row, each filled by its type's Unpack(const DataRow&).
//
//   std::vector<ItemConfig> items = CsvGameConfigParser().Parse<ItemConfig>(bytes);
//
// Rows are unpacked as they are parsed; the row passed to Unpack reads views of the text
// and is valid only during that call (a copy of it keeps its cells). Conversion errors of
// the typed reads and of Unpack propagate; malformed text is logged and parsing goes on.
// Stateless: one parser may serve many loads on any threads.
#pragma once

#include "zelk/core/gameconfig/IGameConfigParser.h"

namespace zelk::core {

class CsvGameConfigParser : public IGameConfigParser {
public:
    void ParseRecords(std::span<const uint8_t> data, IRecordSink& sink) const override;
};

}  // namespace zelk::core
