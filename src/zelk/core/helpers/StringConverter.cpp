/*
 * Holds the converter's non-template parts: text cells are copied unchanged, without trimming, and
 * a dictionary pair lacking its inner separator raises an error.
 */
#include "zelk/core/helpers/StringConverter.h"

#include "zelk/core/base/detail/NumberText.h"

namespace zelk::core {

// Any text is valid, so this cannot return false.
bool StringConverter::StringTryConvert(std::string_view data, std::string& value) {
    value.assign(data);
    return true;
}

std::string StringConverter::StringConvert(std::string_view data) {
    return std::string(data);
}

void StringConverter::ThrowPairWithoutSeparator(std::string_view pair) {
    throw FormatException("The dictionary pair " + detail::QuoteInput(pair) +
                          " has no key and value separator.");
}

}  // namespace zelk::core
