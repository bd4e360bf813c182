// Byte arrays as text: AsString is StringUtils::BytesToString (UTF-8, ill-formed
// sequences replaced). Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

class ByteArrayExtension {
public:
    /// `data` read as UTF-8; ill-formed sequences become U+FFFD.
    static std::string AsString(std::span<const uint8_t> data) { return StringUtils::BytesToString(data); }
    /// `data` read as UTF-8; ill-formed sequences become U+FFFD.
    static std::string AsString(const std::vector<uint8_t>& data) { return StringUtils::BytesToString(data); }
};

}  // namespace zelk::core
