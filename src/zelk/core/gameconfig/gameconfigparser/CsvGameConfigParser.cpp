#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>

#include "zelk/core/data/DataRow.h"
#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/data/parser/detail/CsvCellSplitter.h"

namespace zelk::core {
namespace {

bool AllDistinct(const DataRow::FieldList& fields) {
    std::unordered_set<std::string_view> seen;
    for (const std::string& field : fields) {
        if (!seen.insert(field).second) return false;
    }
    return true;
}

// Estimates the record count from the first lines, so that the records are not moved
// again and again as their list grows.
class RowCountEstimate {
public:
    static constexpr size_t kSampleLines = 8;

    /// Called for each data line; true once, when the sample is complete.
    bool Sample(std::string_view text, std::string_view line) {
        if (++_lines == kSampleLines) {
            const size_t consumed = static_cast<size_t>(line.data() + line.size() - text.data());
            // A floor on the line length bounds the reservation for odd first lines.
            const size_t perLine = std::max<size_t>(16, (consumed - _headerEnd) / kSampleLines);
            _estimate = kSampleLines + (text.size() - consumed) / perLine * 5 / 4;
            return true;
        }
        return false;
    }
    void SetHeaderEnd(std::string_view text, std::string_view header) {
        _headerEnd = static_cast<size_t>(header.data() + header.size() - text.data());
    }
    size_t Estimate() const { return _estimate; }

private:
    size_t _lines = 0;
    size_t _headerEnd = 0;
    size_t _estimate = 0;
};

}  // namespace

void CsvGameConfigParser::ParseRecords(std::span<const uint8_t> data, IRecordSink& sink) const {
    std::string storage;
    const std::string_view text = CsvDataParser::TextOf(data, storage);
    const char* const textEnd = text.data() + text.size();
    auto fields = std::make_shared<DataRow::FieldList>();
    // One row object serves every line; it lends Unpack views of the line's cells.
    DataRow row(fields, {});
    detail::CsvCellSplitter splitter;
    RowCountEstimate estimate;
    bool header = true;
    CsvDataParser::ForEachLine(text, [&](std::string_view line) {
        if (header) {
            *fields = CsvDataParser::ParseLine(line);
            if (AllDistinct(*fields)) row.EnableSequentialLookup();
            estimate.SetHeaderEnd(text, line);
            header = false;
            return;
        }
        if (estimate.Sample(text, line)) sink.Reserve(estimate.Estimate());
        splitter.Split(line, textEnd);
        row.BorrowCells(splitter.Cells());
        sink.UnpackRecord(row);
    });
}

}  // namespace zelk::core
