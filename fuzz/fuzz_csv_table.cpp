// CSV text into a DataTable and into typed records (every cell kind of FuzzRecord). The
// table's cells must be those of the plain rules: each line feed ends a line, empty
// pieces are no lines, lines and cells are trimmed, and the two-state machine splits
// cells; the fast splitter is checked against that on every input.
#include <cstdlib>

#include "FuzzSupport.h"
#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"
#include "zelk/core/utils/StringUtils.h"

namespace {

using Cells = std::vector<std::string>;

bool IsTrim(char c) {
    return c == '\r' || c == ' ' || c == '\t';
}

std::string Trim(std::string_view text) {
    while (!text.empty() && IsTrim(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrim(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The header and the rows of `text` by the plain rules, one character at a time.
std::vector<Cells> ReferenceLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<Cells> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start) {
            const std::string line = Trim(text.substr(start, end - start));
            Cells cells;
            if (!line.empty()) {
                std::string buffer;
                bool quoted = false;
                for (const char c : line) {
                    if (quoted) {
                        if (c == '"') {
                            quoted = false;
                        } else {
                            buffer += c;
                        }
                    } else if (c == '"') {
                        quoted = true;
                    } else if (c == ',') {
                        cells.push_back(Trim(buffer));
                        buffer.clear();
                    } else if (c != '\t') {
                        buffer += c;
                    }
                }
                cells.push_back(Trim(buffer));
            }
            lines.push_back(std::move(cells));
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    zelk::fuzz::Rejecting([&] {
        zelk::core::DataTable table = zelk::core::CsvDataParser().Parse(bytes);
        const std::vector<Cells> expected = ReferenceLines(zelk::core::StringUtils::BytesToString(bytes));
        const bool same = expected.empty() ? table.Fileds().empty() && table.DataRows().empty()
                                           : table.Fileds() == expected[0] &&
                                                 table.DataRows().size() == expected.size() - 1;
        if (!same)
            std::abort();
        for (size_t i = 0; i < table.DataRows().size(); ++i) {
            if (table.DataRows()[i].Values() != expected[i + 1])
                std::abort();
        }
        for (const auto& row : table.DataRows()) {
            for (int i = 0; i < static_cast<int>(table.Fileds().size()); ++i) {
                zelk::fuzz::Rejecting([&] { (void)row.Get<int>(i); });
                zelk::fuzz::Rejecting([&] { (void)row.GetString(i); });
            }
        }
    });
    zelk::fuzz::Rejecting(
        [&] { (void)zelk::core::CsvGameConfigParser().Parse<zelk::fuzz::FuzzRecord>(bytes); });
    return 0;
}
