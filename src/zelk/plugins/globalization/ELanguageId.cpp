/*
 * Turns a language id into a name for logs by using the enum value as an index into a fixed table.
 */
#include "zelk/plugins/globalization/ELanguageId.h"

#include <array>
#include <string_view>

namespace zelk::client::plugins::globalization {

std::string ToString(ELanguageId id) {
    // Entry n names the member whose value is n, so a new member needs its name at the same
    // position.
    static constexpr std::array<std::string_view, 17> names = {
        "None",       "English",  "Chinese",    "TraditionalChinese",
        "Korean",     "Japanese", "Indonesian", "Spanish",
        "Portuguese", "German",   "France",     "Italy",
        "Turkish",    "Hebrew",   "Brazial",    "Thailand",
        "Max",
    };
    const auto value = static_cast<int32_t>(id);
    if (value >= 0 && value < static_cast<int32_t>(names.size()))
        return std::string(names[value]);
    return std::to_string(value);
}

}  // namespace zelk::client::plugins::globalization
