// The line and cell splitter of CSV text (the rules are in CsvDataParser.h): the whole
// text in one pass, each non-empty line handed out as its cells, views that copy nothing
// of plain cells.
//
//   CsvRowScanner scanner;
//   scanner.Scan(text, [](std::span<const std::string_view> cells, const char* lineEnd) { ... });
//
// The text is looked at 64 bytes at a time: one mask marks its line feeds, commas, quotes
// and tabs, and only those bytes are visited. A cell without quotes or tabs is a view into
// the text; a cell with them goes through the two-state machine into a buffer of the
// scanner. The views handed to the callback stay valid until it returns (the text must
// outlive the scan). One scanner belongs to one thread; it keeps its buffers from line to
// line and from scan to scan.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zelk/core/data/parser/CsvDataParser.h"

namespace zelk::core::detail {

class CsvRowScanner {
public:
    /// Calls `row(cells, lineEnd)` for every non-empty piece of `text` between line feeds,
    /// in order; `lineEnd` is the piece's line feed or the end of the text. A piece of
    /// trim characters only has no cells. An unterminated quote logs "Csv line format
    /// error" and its cell runs to the end of the line. A byte-order mark is not skipped
    /// here. Exceptions of `row` propagate and end the scan.
    template <class Fn>
    void Scan(std::string_view text, Fn&& row);

private:
    static constexpr size_t kBlock = 64;

    // Bit i set when byte i of the block at `p` is a line feed, comma, quote or tab.
    static uint64_t Structural(const char* p) noexcept;
    // The same for the last `count` (< kBlock) bytes of the text, read no further.
    static uint64_t StructuralTail(const char* p, size_t count) noexcept;

    // [begin, end) trimmed.
    static std::string_view Cell(const char* begin, const char* end) noexcept {
        while (begin < end && CsvDataParser::IsTrimChar(*begin))
            ++begin;
        while (end > begin && CsvDataParser::IsTrimChar(end[-1]))
            --end;
        return {begin, static_cast<size_t>(end - begin)};
    }
    // Splits the line at `lineStart` (not a line feed) into _cells: returns the line feed
    // that ends it, or `end`, and the number of its cells in `count`.
    const char* SplitLine(const char* lineStart, const char* end, size_t& count);

    // The cell from `cellStart` whose first quote or tab is at `special`, unescaped by the
    // two-state machine into `cell`; returns the comma or line feed that ends it, or `end`.
    // `unescapedUsed` is what the line's earlier escaped cells took of the buffer.
    const char* EscapedCell(const char* lineStart, const char* cellStart, const char* special,
                            const char* end, size_t& unescapedUsed, std::string_view& cell);

    // A line whose only cell is empty may be of trim characters only, and then has none.
    static size_t CellCountOf(const char* lineStart, const char* lineEnd, const std::string_view* cells,
                              size_t count) noexcept {
        return count == 1 && cells[0].empty() && IsBlank(lineStart, lineEnd) ? 0 : count;
    }
    static bool IsBlank(const char* begin, const char* end) noexcept;

    // The current line's cells come first; the vector only grows.
    std::vector<std::string_view> _cells;
    // The unescaped cells of the current line: sized to the line before its first one, so
    // that it never moves while views point into it.
    std::vector<char> _unescaped;
};

inline uint64_t CsvRowScanner::Structural(const char* p) noexcept {
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i tab = _mm_set1_epi8('\t');
    uint64_t bits = 0;
    for (size_t i = 0; i < kBlock / 16; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, comma)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, tab)));
        bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hits))) << (16 * i);
    }
    return bits;
#else
    uint64_t bits = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        const char c = p[i];
        bits |= static_cast<uint64_t>(c == '\n' || c == ',' || c == '"' || c == '\t') << i;
    }
    return bits;
#endif
}

template <class Fn>
void CsvRowScanner::Scan(std::string_view text, Fn&& row) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Zero-length pieces between line feeds are no lines.
        if (*p == '\n') {
            ++p;
            continue;
        }
        size_t count = 0;
        const char* const lineEnd = SplitLine(p, end, count);
        row(std::span<const std::string_view>(_cells.data(), CellCountOf(p, lineEnd, _cells.data(), count)),
            lineEnd);
        if (lineEnd == end)
            return;
        p = lineEnd + 1;
    }
}

}  // namespace zelk::core::detail
