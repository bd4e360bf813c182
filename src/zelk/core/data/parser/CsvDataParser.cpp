#include "zelk/core/data/parser/CsvDataParser.h"

#include <array>

#include "zelk/core/helpers/detail/Utf8.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {
namespace {

// Characters that end the fast scan of a cell: the cell separator and the two characters
// that need the state machine.
constexpr std::array<bool, 256> kCellSpecial = [] {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(',')] = true;
    table[static_cast<unsigned char>('"')] = true;
    table[static_cast<unsigned char>('\t')] = true;
    return table;
}();

}  // namespace

std::string_view CsvDataParser::Trim(std::string_view text) noexcept {
    const auto IsTrimChar = [](char c) { return c == _splitChars[0] || c == _splitChars[1] || c == _splitChars[2]; };
    while (!text.empty() && IsTrimChar(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTrimChar(text.back())) text.remove_suffix(1);
    return text;
}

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
    bool header = true;
    ForEachLine(csvData, [&](std::string_view line) {
        if (header) {
            table.Fileds() = ParseLine(line);
            header = false;
            return;
        }
        std::vector<std::string> cells;
        cells.reserve(table.Fileds().size());
        ParseLineInto(line, cells);
        table.DataRows().emplace_back(table.SharedFileds(), std::move(cells));
    });
    return table;
}

std::vector<std::string> CsvDataParser::ParseLine(std::string_view line) {
    std::vector<std::string> cells;
    ParseLineInto(line, cells);
    return cells;
}

void CsvDataParser::ParseLineInto(std::string_view line, std::vector<std::string>& cells) {
    size_t count = 0;
    const auto emit = [&](std::string_view cell) {
        cell = Trim(cell);
        if (count < cells.size()) {
            cells[count].assign(cell.data(), cell.size());
        } else {
            cells.emplace_back(cell);
        }
        ++count;
    };
    if (line.empty()) {
        cells.clear();
        return;
    }
    const char* p = line.data();
    const char* const end = p + line.size();
    std::string buffer;
    while (true) {
        // Fast path: a cell without quotes or tabs is a slice of the line.
        const char* const start = p;
        while (p < end && !kCellSpecial[static_cast<unsigned char>(*p)]) ++p;
        if (p == end || *p == ',') {
            emit(std::string_view(start, static_cast<size_t>(p - start)));
            if (p == end) break;
            ++p;
            continue;
        }
        // A quote or tab: run the two-state machine over the rest of this cell.
        buffer.assign(start, p);
        EPaseLineState state = EPaseLineState::Normal;
        for (; p < end; ++p) {
            const char c = *p;
            if (state == EPaseLineState::Normal) {
                if (c == ',') break;
                if (c == '"') {
                    state = EPaseLineState::Quota;
                } else if (c != '\t') {
                    buffer += c;
                }
            } else if (c == '"') {
                state = EPaseLineState::Normal;
            } else {
                buffer += c;
            }
        }
        if (state == EPaseLineState::Quota) Log::Error("Csv line format error");
        emit(buffer);
        if (p == end) break;
        ++p;
    }
    cells.resize(count);
}

}  // namespace zelk::core
