// Text helpers shared by the whole framework: UTF-8 bytes <-> text, joining maps and
// sequences into one line, version packing, a stable string hash and path splitting.
//
//   auto bytes = StringUtils::StringToBytes("hello");      // UTF-8, no byte-order mark
//   StringUtils::DictionaryToString(query, "&", "=");       // a=1&b=2
//   StringUtils::VersionStringToInt("1.2.3");               // 10203
//
// Text is UTF-8 `std::string`. Where a rule counts characters (`Hash`, `HasChinese`,
// `Reverse`) a character is one UTF-16 code unit, so results match on every platform.
// Every operation is stateless and may be called from any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace zelk::core {

template <class T>
concept HasToStringMember = requires(const T& t) {
    { t.ToString() } -> std::convertible_to<std::string>;
};

class StringUtils {
public:
    /// The UTF-8 decoding of `data`. A leading byte-order mark is kept as U+FEFF; each
    /// ill-formed sequence becomes one U+FFFD, so the result is always valid UTF-8.
    static std::string BytesToString(std::span<const uint8_t> data);
    /// `BytesToString` of a vector's bytes.
    static std::string BytesToString(const std::vector<uint8_t>& data) {
        return BytesToString(std::span<const uint8_t>(data));
    }

    /// The UTF-8 bytes of `data`, without byte-order mark.
    static std::vector<uint8_t> StringToBytes(std::string_view data);

    /// Splits at every "_" and " " (dropping empty pieces), raises the first character of
    /// each piece and joins them: "hello_world" -> "HelloWorld".
    static std::string ToCamelCase(std::string_view str);

    /// True when at least one character lies in U+4E00..U+9FA5.
    static bool HasChinese(std::string_view str);

    /// key + delimiter2 + value, entries joined by delimiter1, in enumeration order:
    /// {a: 1, b: 2} -> "a,1;b,2". Null keys and values are written as "".
    template <class Map>
    static std::string DictionaryToString(const Map& dic, std::string_view delimiter1 = ";",
                                          std::string_view delimiter2 = ",");
    /// `DictionaryToString` of the map `dic` points to; null gives "".
    template <class Map>
    static std::string DictionaryToString(const Map* dic, std::string_view delimiter1 = ";",
                                          std::string_view delimiter2 = ",") {
        return dic == nullptr ? std::string() : DictionaryToString(*dic, delimiter1, delimiter2);
    }

    /// Items joined by `delimiter`: [a, b, c] -> "a,b,c". Null items are written as "".
    template <class Range>
    static std::string EnumerableToString(const Range& enumerable, std::string_view delimiter = ",");
    /// `EnumerableToString` of the range `enumerable` points to; null gives "".
    template <class Range>
    static std::string EnumerableToString(const Range* enumerable, std::string_view delimiter = ",") {
        return enumerable == nullptr ? std::string() : EnumerableToString(*enumerable, delimiter);
    }

    /// Packs "a.b.c" as ((a * 100) + b) * 100 + c in wrapping 32-bit arithmetic.
    /// Throws FormatException for an empty or non-numeric piece, OverflowException for a
    /// piece outside the 32-bit range.
    static int32_t VersionStringToInt(std::string_view versionStr);

    /// Splits at the last "/": "a/b/c.txt" -> "a/b" and "c.txt"; without "/" dir is "".
    static void SplitPathToDirAndName(std::string_view path, std::string& dir, std::string& name);

    /// The characters in reverse order. A character outside the Basic Multilingual Plane
    /// stays whole (its two UTF-16 code units keep their order), since UTF-8 text cannot
    /// carry a lone surrogate.
    static std::string Reverse(std::string_view s);

    /// h = 5381; h = h * 33 + c over the UTF-16 code units, wrapping at 32 bits; bit 31
    /// cleared. Stable across runs and devices: "" -> 5381, "abc" -> 193485963.
    static int32_t Hash(std::string_view s);

    /// The value's text form as the framework writes it everywhere: strings as they are,
    /// booleans "True"/"False", numbers in decimal (shortest round-trip for floating
    /// point), null pointers and empty optionals "", otherwise `ToString()` or fmt.
    template <class T>
    static std::string ToText(const T& value);
};

template <class T>
std::string StringUtils::ToText(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        if constexpr (std::is_pointer_v<V>) {
            if (value == nullptr)
                return {};
        }
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<V, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_same_v<V, char>) {
        return std::string(1, value);
        // NOLINTNEXTLINE(bugprone-branch-clone): the branches of if constexpr differ by type
    } else if constexpr (std::is_arithmetic_v<V>) {
        return fmt::format("{}", value);
    } else if constexpr (std::is_enum_v<V>) {
        return fmt::format("{}", static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (requires {
                             value == nullptr;
                             *value;
                         }) {
        return value == nullptr ? std::string() : ToText(*value);
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        return value.has_value() ? ToText(*value) : std::string();
    } else if constexpr (HasToStringMember<V>) {
        return std::string(value.ToString());
    } else {
        return fmt::format("{}", value);
    }
}

template <class Map>
std::string StringUtils::DictionaryToString(const Map& dic, std::string_view delimiter1,
                                            std::string_view delimiter2) {
    std::string result;
    bool first = true;
    for (const auto& [key, value] : dic) {
        if (!first)
            result += delimiter1;
        first = false;
        result += ToText(key);
        result += delimiter2;
        result += ToText(value);
    }
    return result;
}

template <class Range>
std::string StringUtils::EnumerableToString(const Range& enumerable, std::string_view delimiter) {
    std::string result;
    bool first = true;
    for (const auto& item : enumerable) {
        if (!first)
            result += delimiter;
        first = false;
        result += ToText(item);
    }
    return result;
}

}  // namespace zelk::core
