#include "zelk/core/data/parser/detail/CsvCellSplitter.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/log/Log.h"

namespace zelk::core::detail {
namespace {

using State = CsvDataParser::EPaseLineState;

// The bytes looked at in one step, and which of them matter: bit i stands for byte i.
constexpr size_t kChunk = 16;
struct Hits {
    uint32_t commas;
    uint32_t specials;  // quotes and tabs, the characters that need the state machine
};

inline Hits ClassifyBytes(const char* p, size_t count) noexcept {
    Hits hits{0, 0};
    for (size_t i = 0; i < count; ++i) {
        const char c = p[i];
        hits.commas |= static_cast<uint32_t>(c == ',') << i;
        hits.specials |= static_cast<uint32_t>(c == '"' || c == '\t') << i;
    }
    return hits;
}

// The hits among the bytes of [p, min(p + kChunk, end)); reads at most up to readableEnd.
inline Hits Classify(const char* p, const char* end, const char* readableEnd) noexcept {
    const size_t left = static_cast<size_t>(end - p);
#if defined(__SSE2__)
    if (readableEnd - p >= static_cast<std::ptrdiff_t>(kChunk)) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        Hits hits{
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')))),
            static_cast<uint32_t>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))))),
        };
        if (left < kChunk) {
            const uint32_t inLine = (uint32_t{1} << left) - 1;
            hits.commas &= inLine;
            hits.specials &= inLine;
        }
        return hits;
    }
#else
    (void)readableEnd;
#endif
    return ClassifyBytes(p, left < kChunk ? left : kChunk);
}

inline unsigned LowestBit(uint32_t bits) noexcept { return static_cast<unsigned>(__builtin_ctz(bits)); }

}  // namespace

inline void CsvCellSplitter::AddCell(const char* begin, const char* end) noexcept {
    while (begin < end && CsvDataParser::IsTrimChar(*begin)) ++begin;
    while (end > begin && CsvDataParser::IsTrimChar(end[-1])) --end;
    if (_cellCount == _cells.size()) GrowCells();
    _cells[_cellCount++] = std::string_view(begin, static_cast<size_t>(end - begin));
}

void CsvCellSplitter::GrowCells() { _cells.resize(_cells.size() < 16 ? 16 : _cells.size() * 2); }

void CsvCellSplitter::Split(std::string_view line, const char* readableEnd) {
    _cellCount = 0;
    _unescapedUsed = 0;
    _lineSize = line.size();
    if (line.empty()) return;
    const char* const end = line.data() + line.size();
    const char* cellStart = line.data();
    const char* chunk = cellStart;
    while (chunk < end) {
        const Hits hits = Classify(chunk, end, readableEnd);
        // Commas before the first quote or tab end plain cells.
        uint32_t commas = hits.commas;
        if (hits.specials != 0) commas &= (uint32_t{1} << LowestBit(hits.specials)) - 1;
        for (; commas != 0; commas &= commas - 1) {
            const char* const comma = chunk + LowestBit(commas);
            AddCell(cellStart, comma);
            cellStart = comma + 1;
        }
        if (hits.specials != 0) {
            const char* const stop = SplitEscapedCell(cellStart, chunk + LowestBit(hits.specials), end);
            if (stop == end) return;
            cellStart = chunk = stop + 1;
            continue;
        }
        chunk += kChunk;
    }
    AddCell(cellStart, end);
}

const char* CsvCellSplitter::SplitEscapedCell(const char* start, const char* special, const char* end) {
    // Unescaping never lengthens text, so the buffer holds every escaped cell of the line;
    // it grows only before the line's first one, while no view points into it.
    if (_unescapedUsed == 0 && _unescaped.size() < _lineSize) _unescaped.resize(_lineSize);
    char* const first = _unescaped.data() + _unescapedUsed;
    char* out = first;
    std::memcpy(out, start, static_cast<size_t>(special - start));
    out += special - start;
    State state = State::Normal;
    const char* p = special;
    for (; p < end; ++p) {
        const char c = *p;
        if (state == State::Normal) {
            if (c == ',') break;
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
    if (state == State::Quota) Log::Error("Csv line format error");
    AddCell(first, out);
    _unescapedUsed += static_cast<size_t>(out - first);
    return p;
}

}  // namespace zelk::core::detail
