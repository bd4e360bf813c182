#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

#include <memory>
#include <string>

#include "zelk/core/data/DataRow.h"
#include "zelk/core/data/parser/CsvDataParser.h"

namespace zelk::core {

void CsvGameConfigParser::ParseRecords(std::span<const uint8_t> data, IRecordSink& sink) const {
    std::string storage;
    const std::string_view text = CsvDataParser::TextOf(data, storage);
    auto fields = std::make_shared<DataRow::FieldList>();
    // One row object serves every line, so its cell strings are reused from row to row.
    DataRow row(fields, {});
    bool header = true;
    CsvDataParser::ForEachLine(text, [&](std::string_view line) {
        if (header) {
            CsvDataParser::ParseLineInto(line, *fields);
            header = false;
            return;
        }
        CsvDataParser::ParseLineInto(line, row.Values());
        sink.NewRecord().Unpack(row);
    });
}

}  // namespace zelk::core
