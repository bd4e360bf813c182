// The languages the launch can speak, with their names for logs.
#pragma once

#include <cstdint>
#include <string>

namespace zelk::client::plugins::globalization {

enum class ELanguageId : int32_t {
    None = 0,
    English = 1,
    Chinese = 2,
    TraditionalChinese = 3,
    Korean = 4,
    Japanese = 5,
    Indonesian = 6,
    Spanish = 7,
    Portuguese = 8,
    German = 9,
    France = 10,
    Italy = 11,
    Turkish = 12,
    Hebrew = 13,
    Brazial = 14,
    Thailand = 15,
    Max = 16,
};

/// The member's name ("English"), or the number for a value that names no member.
std::string ToString(ELanguageId id);

}  // namespace zelk::client::plugins::globalization
