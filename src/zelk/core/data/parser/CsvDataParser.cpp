/*
 * Turns CSV bytes or text into a table that owns all its strings. Bytes are first made into valid
 * UTF-8 text, then a scanner passes each row's cells to a callback, which takes the first row as
 * the header and the rest as data.
 */
#include "zelk/core/data/parser/CsvDataParser.h"

#include "zelk/core/data/parser/detail/CsvRowScanner.h"
#include "zelk/core/helpers/detail/Utf8.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

std::string_view CsvDataParser::TextOf(std::span<const uint8_t> data, std::string& storage) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Valid input is viewed without copying; otherwise the view refers to `storage`, which must
    // outlive it.
    if (detail::IsValidUtf8(bytes))
        return bytes;
    storage = StringUtils::BytesToString(data);
    return storage;
}

DataTable CsvDataParser::Parse(std::span<const uint8_t> data) const {
    std::string storage;
    return Parse(TextOf(data, storage));
}

DataTable CsvDataParser::Parse(std::string_view csvData) const {
    DataTable table;
    detail::CsvRowScanner scanner;
    bool header = true;
    scanner.Scan(SkipByteOrderMark(csvData), [&](std::span<const std::string_view> cells, const char*) {
        if (header) {
            // Filled in place, so the list the later rows share stays the table's own.
            table.Fileds().assign(cells.begin(), cells.end());
            header = false;
            return;
        }
        table.DataRows().emplace_back(table.SharedFileds(),
                                      std::vector<std::string>(cells.begin(), cells.end()));
    });
    return table;
}

}  // namespace zelk::core
