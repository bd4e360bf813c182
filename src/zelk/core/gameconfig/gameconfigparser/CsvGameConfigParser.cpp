#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "zelk/core/data/DataRow.h"
#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/data/parser/detail/CsvRowScanner.h"

namespace zelk::core {
namespace {

// Estimates the record count from the first lines, so that the records are not moved
// again and again as their list grows.
class RowCountEstimate {
public:
    static constexpr size_t kSampleLines = 8;

    /// Called for each data line with the end of that line; true once, when the sample is
    /// complete.
    bool Sample(std::string_view text, const char* lineEnd) {
        if (++_lines == kSampleLines) {
            const auto consumed = static_cast<size_t>(lineEnd - text.data());
            // A floor on the line length bounds the reservation for odd first lines.
            const size_t perLine = std::max<size_t>(16, (consumed - _headerEnd) / kSampleLines);
            _estimate = kSampleLines + (text.size() - consumed) / perLine * 5 / 4;
            return true;
        }
        return false;
    }
    void SetHeaderEnd(std::string_view text, const char* headerEnd) {
        _headerEnd = static_cast<size_t>(headerEnd - text.data());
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
    const std::string_view text = CsvDataParser::SkipByteOrderMark(CsvDataParser::TextOf(data, storage));
    auto fields = std::make_shared<DataRow::FieldList>();
    // One row object serves every line; it lends Unpack views of the line's cells.
    DataRow row(fields, {});
    std::optional<detail::FieldIndex> fieldIndex;
    detail::CsvRowScanner scanner;
    RowCountEstimate estimate;
    bool header = true;
    scanner.Scan(text, [&](std::span<const std::string_view> cells, const char* lineEnd) {
        if (header) {
            fields->assign(cells.begin(), cells.end());
            row.UseFieldIndex(&fieldIndex.emplace(*fields));
            estimate.SetHeaderEnd(text, lineEnd);
            header = false;
            return;
        }
        if (estimate.Sample(text, lineEnd))
            sink.Reserve(estimate.Estimate());
        row.BorrowCells(cells);
        sink.UnpackRecord(row);
    });
}

}  // namespace zelk::core
