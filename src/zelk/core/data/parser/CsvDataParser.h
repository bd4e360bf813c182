// CSV text to a DataTable: the first non-empty line is the header of field names, every
// further non-empty line one row. Lines end at line feeds; each line and each cell is
// trimmed of carriage returns, spaces and tabs. Double quotes protect commas, tabs and
// spaces between them and are never kept; a tab outside quotes is dropped wherever it
// stands. A line with n commas outside quotes has n + 1 cells; an unterminated quote
// logs "Csv line format error" and the cell runs to the end of the line. Malformed text
// never stops parsing. A leading UTF-8 byte-order mark is skipped.
//
//   DataTable table = CsvDataParser().Parse("Id,Name\n1,\"Smith, J\"\n");
//   table.DataRows()[0].GetString("Name");   // Smith, J
//
// Stateless: one parser may be used from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/core/data/parser/IDataParser.h"

namespace zelk::core {
namespace detail {
class CsvRowScanner;
}  // namespace detail

class CsvDataParser : public IDataParser {
public:
    /// Where the scanner of a line is.
    enum class EPaseLineState : int32_t {
        Normal = 0,  ///< Outside quotes.
        Quota = 1,   ///< Inside quotes.
    };

    DataTable Parse(std::span<const uint8_t> data) const override;
    DataTable Parse(std::string_view csvData) const override;

private:
    friend class CsvGameConfigParser;
    friend class detail::CsvRowScanner;

    /// The trim characters of lines and cells, in this order.
    static constexpr std::string_view _splitChars = "\r \t";

    /// One of _splitChars; most characters are ruled out by the first comparison.
    static constexpr bool IsTrimChar(char c) noexcept {
        static_assert(_splitChars[0] <= ' ' && _splitChars[1] <= ' ' && _splitChars[2] <= ' ');
        return static_cast<unsigned char>(c) <= ' ' &&
               (c == _splitChars[0] || c == _splitChars[1] || c == _splitChars[2]);
    }

    /// The text of UTF-8 bytes: the bytes themselves when well-formed (`storage` unused),
    /// otherwise their decoding with each ill-formed sequence replaced, kept in `storage`.
    static std::string_view TextOf(std::span<const uint8_t> data, std::string& storage);

    /// `text` without a leading UTF-8 byte-order mark.
    static constexpr std::string_view SkipByteOrderMark(std::string_view text) noexcept {
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (text.starts_with(kByteOrderMark))
            text.remove_prefix(kByteOrderMark.size());
        return text;
    }
};

}  // namespace zelk::core
