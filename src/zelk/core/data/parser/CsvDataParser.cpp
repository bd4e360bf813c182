#include "zelk/core/data/parser/CsvDataParser.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zelk/core/base/detail/AssignText.h"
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

// The first of ',', '"' and '\t' in [p, end), or end. Reads at most up to `readableEnd`.
inline const char* FindCellBreak(const char* p, const char* end, const char* readableEnd) noexcept {
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i tab = _mm_set1_epi8('\t');
    while (p < end && readableEnd - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, comma), _mm_cmpeq_epi8(chunk, quote)),
                                          _mm_cmpeq_epi8(chunk, tab));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (end - p < 16) mask &= (1u << (end - p)) - 1;
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#else
    (void)readableEnd;
#endif
    while (p < end && !kCellSpecial[static_cast<unsigned char>(*p)]) ++p;
    return p < end ? p : end;
}

}  // namespace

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
        ParseLineInto(line, cells, csvData.data() + csvData.size());
        table.DataRows().emplace_back(table.SharedFileds(), std::move(cells));
    });
    return table;
}

std::vector<std::string> CsvDataParser::ParseLine(std::string_view line) {
    std::vector<std::string> cells;
    ParseLineInto(line, cells, line.data() + line.size());
    return cells;
}

void CsvDataParser::ParseLineInto(std::string_view line, std::vector<std::string>& cells, const char* readableEnd) {
    size_t count = 0;
    const auto emit = [&](std::string_view cell) {
        cell = Trim(cell);
        if (count < cells.size()) {
            detail::AssignText(cells[count], cell.data(), cell.size());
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
        p = FindCellBreak(p, end, readableEnd);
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
