#include "zelk/core/helpers/StringConverter.h"

#include "zelk/core/base/detail/NumberText.h"

namespace zelk::core {

bool StringConverter::BoolTryConvert(std::string_view data, bool& value) {
    if (data == "0" || data == "1") {
        value = data == "1";
        return true;
    }
    return DefaultTryConvert<bool>(data, value);
}

bool StringConverter::StringTryConvert(std::string_view data, std::string& value) {
    value.assign(data);
    return true;
}

bool StringConverter::BoolConvert(std::string_view data) {
    if (data == "0") return false;
    if (data == "1") return true;
    return DefaultConvert<bool>(data);
}

std::string StringConverter::StringConvert(std::string_view data) { return std::string(data); }

void StringConverter::ThrowPairWithoutSeparator(std::string_view pair) {
    throw FormatException("The dictionary pair " + detail::QuoteInput(pair) + " has no key and value separator.");
}

}  // namespace zelk::core
