// Operations on text: AsBytes is StringUtils::StringToBytes (UTF-8, no byte-order mark).
// Any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

class StringExtension {
public:
    static std::vector<uint8_t> AsBytes(std::string_view data) { return StringUtils::StringToBytes(data); }
};

}  // namespace zelk::core
