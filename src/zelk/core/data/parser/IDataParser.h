// The contract of a parser from table text to a DataTable of string cells.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zelk/core/data/DataTable.h"

namespace zelk::core {

class IDataParser {
public:
    virtual ~IDataParser() = default;
    /// The table of the UTF-8 bytes `data`.
    virtual DataTable Parse(std::span<const uint8_t> data) const = 0;
    /// The table of the text `data`.
    virtual DataTable Parse(std::string_view data) const = 0;
};

}  // namespace zelk::core
