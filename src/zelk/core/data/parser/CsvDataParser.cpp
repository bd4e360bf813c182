#include "zelk/core/data/parser/CsvDataParser.h"

#include "zelk/core/data/parser/detail/CsvCellSplitter.h"
#include "zelk/core/helpers/detail/Utf8.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

std::string_view CsvDataParser::TextOf(std::span<const uint8_t> data, std::string& storage) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (detail::IsValidUtf8(bytes)) return bytes;
    storage = StringUtils::BytesToString(data);
    return storage;
}

DataTable CsvDataParser::Parse(std::span<const uint8_t> data) const {
    std::string storage;
    return Parse(TextOf(data, storage));
}

DataTable CsvDataParser::Parse(std::string_view csvData) const {
    DataTable table;
    detail::CsvCellSplitter splitter;
    const char* const textEnd = csvData.data() + csvData.size();
    bool header = true;
    ForEachLine(csvData, [&](std::string_view line) {
        if (header) {
            table.Fileds() = ParseLine(line);
            header = false;
            return;
        }
        splitter.Split(line, textEnd);
        const std::span<const std::string_view> cells = splitter.Cells();
        table.DataRows().emplace_back(table.SharedFileds(), std::vector<std::string>(cells.begin(), cells.end()));
    });
    return table;
}

std::vector<std::string> CsvDataParser::ParseLine(std::string_view line) {
    detail::CsvCellSplitter splitter;
    splitter.Split(line, line.data() + line.size());
    return {splitter.Cells().begin(), splitter.Cells().end()};
}

}  // namespace zelk::core
