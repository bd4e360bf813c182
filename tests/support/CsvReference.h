// The CSV cell rules as the plain two-state machine, one character at a time: the
// reference that the parser's fast scanner is checked against (tests and fuzz target).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk::core::test {

using CsvCells = std::vector<std::string>;

inline std::string CsvTrim(std::string_view text) {
    const auto isTrim = [](char c) { return c == '\r' || c == ' ' || c == '\t'; };
    while (!text.empty() && isTrim(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrim(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

/// The cells of one line (without its line feed); `unterminated` tells whether a quote
/// was left open. A line of trim characters only has no cells.
inline CsvCells ReferenceCells(std::string_view line, bool& unterminated) {
    const std::string trimmed = CsvTrim(line);
    unterminated = false;
    if (trimmed.empty())
        return {};
    CsvCells cells;
    std::string buffer;
    bool quoted = false;
    for (const char c : trimmed) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                buffer += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(CsvTrim(buffer));
            buffer.clear();
        } else if (c != '\t') {
            buffer += c;
        }
    }
    unterminated = quoted;
    cells.push_back(CsvTrim(buffer));
    return cells;
}

/// The lines of `text` (after a byte-order mark), header first: each line feed ends a
/// line and zero-length pieces are no lines.
inline std::vector<CsvCells> ReferenceLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<CsvCells> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        bool unterminated = false;
        if (end > start)
            lines.push_back(ReferenceCells(text.substr(start, end - start), unterminated));
        start = end + 1;
    }
    return lines;
}

}  // namespace zelk::core::test
