// The cell splitter of CSV lines (the rules are in CsvDataParser.h): one line in, its cells
// out as views, without copying the text of plain cells.
//
//   CsvCellSplitter splitter;
//   splitter.Split(line, text.data() + text.size());
//   for (std::string_view cell : splitter.Cells()) ...
//
// A cell without quotes or tabs is a view into the line; a cell with them is unescaped
// into a buffer of the splitter. The views stay valid until the next Split or until the
// line's text goes away. One splitter belongs to one thread; it keeps its buffers from
// line to line.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace zelk::core::detail {

class CsvCellSplitter {
public:
    /// Splits `line`, already trimmed of carriage returns, spaces and tabs at both ends.
    /// The splitter may read (never use) the memory after the line up to `readableEnd`,
    /// which lies at or after the line's end. An unterminated quote logs
    /// "Csv line format error".
    void Split(std::string_view line, const char* readableEnd);

    std::span<const std::string_view> Cells() const noexcept { return {_cells.data(), _cellCount}; }

private:
    // The cell from `start` whose first quote or tab is at `special`, unescaped by the
    // two-state machine; returns the comma that ends it, or `end`.
    const char* SplitEscapedCell(const char* start, const char* special, const char* end);
    void AddCell(const char* begin, const char* end) noexcept;

    void GrowCells();

    // Cells [0, _cellCount) are this line's; the vector only grows, kept from line to line.
    std::vector<std::string_view> _cells;
    size_t _cellCount = 0;
    std::vector<char> _unescaped;  // sized to the longest escaped line seen
    size_t _unescapedUsed = 0;
    size_t _lineSize = 0;
};

}  // namespace zelk::core::detail
