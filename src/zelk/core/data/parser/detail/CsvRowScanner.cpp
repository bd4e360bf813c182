#include "zelk/core/data/parser/detail/CsvRowScanner.h"

#include "zelk/core/log/Log.h"

namespace zelk::core::detail {

uint64_t CsvRowScanner::StructuralTail(const char* p, size_t count) noexcept {
    // Zero bytes mark nothing, so the tail is classified as a padded copy.
    char padded[kBlock] = {};
    std::memcpy(padded, p, count);
    return Structural(padded);
}

bool CsvRowScanner::IsBlank(const char* begin, const char* end) noexcept {
    for (; begin != end; ++begin) {
        if (!CsvDataParser::IsTrimChar(*begin))
            return false;
    }
    return true;
}

const char* CsvRowScanner::SplitLine(const char* lineStart, const char* end, size_t& count) {
    // The cells live in locals while the line is split: stores of views could alias the
    // members.
    std::string_view* cells = _cells.data();
    size_t room = _cells.size();
    size_t used = 0;
    size_t unescapedUsed = 0;
    const char* cellStart = lineStart;
    const char* block = lineStart;
    while (block < end) {
        const auto left = static_cast<size_t>(end - block);
        uint64_t bits = left >= kBlock ? Structural(block) : StructuralTail(block, left);
        // Every marked byte adds at most one cell, the end of the text one more.
        if (room < used + kBlock + 1) {
            _cells.resize(2 * (used + kBlock + 1));
            cells = _cells.data();
            room = _cells.size();
        }
        // Pointers stay within the text (one past its end at most).
        const char* next = left >= kBlock ? block + kBlock : end;
        for (; bits != 0; bits &= bits - 1) {
            const char* const at = block + __builtin_ctzll(bits);
            const char c = *at;
            if (c == ',') {
                cells[used++] = Cell(cellStart, at);
                cellStart = at + 1;
                continue;
            }
            if (c == '\n') {
                cells[used++] = Cell(cellStart, at);
                count = used;
                return at;
            }
            // A quote or a tab: the cell takes the state machine. Splitting goes on after
            // the comma that ends it.
            const char* const stop = EscapedCell(lineStart, cellStart, at, end, unescapedUsed, cells[used++]);
            if (stop == end || *stop == '\n') {
                count = used;
                return stop;
            }
            cellStart = next = stop + 1;
            break;
        }
        block = next;
    }
    if (room < used + 1) {
        _cells.resize(2 * (used + 1));
        cells = _cells.data();
    }
    cells[used++] = Cell(cellStart, end);
    count = used;
    return end;
}

const char* CsvRowScanner::EscapedCell(const char* lineStart, const char* cellStart, const char* special,
                                       const char* end, size_t& unescapedUsed, std::string_view& cell) {
    using State = CsvDataParser::EPaseLineState;
    if (unescapedUsed == 0) {
        // Unescaping never lengthens text, so a buffer of the line's length holds all of
        // its escaped cells; it is sized before the first of them.
        const void* const lineFeed = std::memchr(special, '\n', static_cast<size_t>(end - special));
        const char* const lineEnd = lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
        const auto lineSize = static_cast<size_t>(lineEnd - lineStart);
        if (_unescaped.size() < lineSize)
            _unescaped.resize(lineSize);
    }
    char* const first = _unescaped.data() + unescapedUsed;
    char* out = first;
    std::memcpy(out, cellStart, static_cast<size_t>(special - cellStart));
    out += special - cellStart;
    State state = State::Normal;
    const char* p = special;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n')
            break;  // lines end at line feeds, inside quotes too
        if (state == State::Normal) {
            if (c == ',')
                break;
            if (c == '"') {
                state = State::Quota;
            } else if (c != '\t') {
                *out++ = c;
            }
        } else if (c == '"') {
            state = State::Normal;
        } else {
            *out++ = c;
        }
    }
    if (state == State::Quota)
        Log::Error("Csv line format error");
    cell = Cell(first, out);
    unescapedUsed += static_cast<size_t>(out - first);
    return p;
}

}  // namespace zelk::core::detail
