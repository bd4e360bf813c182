// Text to typed values: numbers, booleans, decimals, enumerations (plain and flags), lists,
// nested lists and dictionaries. The first byte picks the separators.
#include "FuzzSupport.h"
#include "zelk/core/base/Decimal.h"
#include "zelk/core/helpers/EnumRegistry.h"
#include "zelk/core/helpers/StringConverter.h"

namespace zelk::fuzz {
// Runs one text through every conversion below, scalars first, then lists and dictionaries. Each
// call has its own Rejecting, so a type that refuses the text does not keep the later ones from
// seeing it. Results are discarded: only an escaping exception or a crash counts, not a wrong
// value.
enum class EFuzzColor { Red = 1, Green = 2, Blue = 4 };
enum class EFuzzAccess { Read = 1, Write = 2, Run = 4 };
}  // namespace zelk::fuzz
ZELK_ENUM(zelk::fuzz::EFuzzColor, Red, Green, Blue);
ZELK_FLAGS_ENUM(zelk::fuzz::EFuzzAccess, Read, Write, Run);

namespace {
using zelk::core::StringConverter;
using zelk::fuzz::Rejecting;

// Tries the throwing form and the Try form on the same text, without comparing their answers.
template <class T>
void Scalar(std::string_view text) {
    Rejecting([&] { (void)StringConverter::ConvertTo<T>(text); });
    T value{};
    Rejecting([&] { (void)StringConverter::TryConvertTo<T>(text, value); });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static constexpr char16_t kSeparators[] = {u',', u'|', u';', u':', u' ', u'中'};
    // The byte works as two base-6 digits: 20 gives 20 % 6 = 2, ';', and 20 / 6 = 3, ':'. Both can
    // be the same, as with 0 or 7, so nested conversions also meet equal separators. From 36 on
    // the pairs repeat.
    char16_t sep1 = kSeparators[data[0] % 6];
    char16_t sep2 = kSeparators[(data[0] / 6) % 6];
    std::string_view text = zelk::fuzz::AsText(data + 1, size - 1);

    Scalar<int>(text);
    Scalar<int64_t>(text);
    Scalar<uint32_t>(text);
    Scalar<int16_t>(text);
    Scalar<float>(text);
    Scalar<double>(text);
    Scalar<bool>(text);
    Scalar<std::string>(text);
    Scalar<zelk::core::Decimal>(text);
    Scalar<zelk::fuzz::EFuzzColor>(text);
    Scalar<zelk::fuzz::EFuzzAccess>(text);
    Rejecting([&] { (void)StringConverter::ConvertToList<int>(text, sep1); });
    Rejecting([&] { (void)StringConverter::ConvertToList<std::string>(text, sep1); });
    Rejecting([&] { (void)StringConverter::ConvertToListList<double>(text, sep1, sep2); });
    Rejecting([&] { (void)StringConverter::ConvertToDict<int, std::string>(text, sep1, sep2); });
    Rejecting(
        [&] { (void)StringConverter::ConvertToDict<std::string, zelk::fuzz::EFuzzColor>(text, sep1, sep2); });
    return 0;
}
