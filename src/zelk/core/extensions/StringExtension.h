// Operations on text: the typed conversions of StringConverter::ConvertTo (with its parse
// errors: FormatException, OverflowException) and AsBytes, which is
// StringUtils::StringToBytes (UTF-8, no byte-order mark). Any thread.
//
//   StringExtension::AsInt("42");        // 42
//   StringExtension::AsBool("1");        // true
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zelk/core/helpers/StringConverter.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

class StringExtension {
public:
    /// "0", "1", or true / false in any case; FormatException for other text.
    static bool AsBool(std::string_view data) { return StringConverter::ConvertTo<bool>(data); }
    /// `data` as a 32-bit integer; FormatException for non-numeric text, OverflowException out of range.
    static int32_t AsInt(std::string_view data) { return StringConverter::ConvertTo<int32_t>(data); }
    /// `data` as a 64-bit integer; FormatException for non-numeric text, OverflowException out of range.
    static int64_t AsLong(std::string_view data) { return StringConverter::ConvertTo<int64_t>(data); }
    /// `data` as a float; FormatException for non-numeric text, OverflowException out of range.
    static float AsFloat(std::string_view data) { return StringConverter::ConvertTo<float>(data); }
    /// `data` as a double; FormatException for non-numeric text, OverflowException out of range.
    static double AsDouble(std::string_view data) { return StringConverter::ConvertTo<double>(data); }
    /// The UTF-8 bytes of `data`, without a byte-order mark.
    static std::vector<uint8_t> AsBytes(std::string_view data) { return StringUtils::StringToBytes(data); }
};

}  // namespace zelk::core
