// Text of a table cell to typed values: scalars, lists, lists of lists and dictionaries,
// with separators chosen by the caller (single UTF-16 characters; '|' and ',' below).
//
//   StringConverter::ConvertTo<int>("42");                          // 42
//   StringConverter::ConvertToList<int>("1|2|3", '|');              // [1, 2, 3]
//   StringConverter::ConvertToListList<int>("1,2|3", '|', ',');     // [[1, 2], [3]]
//   StringConverter::ConvertToDict<int, int>("1,10|2,20", '|', ','); // {1: 10, 2: 20}
//   int n; StringConverter::TryConvertTo("x", n);                   // false, n == 0
//
// Scalars: bool ("0", "1", or true / false in any case), std::string (the text itself),
// char16_t (exactly one character), every integer and floating-point type (the standard
// number parse: FormatException, OverflowException), and any type T that declares
// `static T Parse(std::string_view)` (used by ConvertTo) and / or
// `static bool TryParse(std::string_view, T&)` (used by TryConvertTo), such as Decimal.
// Any other type, enumerations included, converts silently to T{} (TryConvertTo: false);
// enumeration cells are parsed by EnumRegistry::Parse (DataRow::GetEnum).
//
// Collections split at every separator keeping empty pieces, and the empty text gives an
// empty collection. The ConvertTo forms raise the element's parse error, FormatException
// for a dictionary pair without the second separator and DuplicateKeyException for a
// repeated key; the TryConvertTo forms return false and an empty result instead, except
// for a repeated key, which raises in both forms.
//
// Stateless: every operation may run on any thread.
#pragma once

#include <concepts>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/helpers/detail/StandardParse.h"
#include "zelk/core/helpers/detail/Utf8.h"

namespace zelk::core {

template <class T>
using TryConvertDelegate = bool (*)(std::string_view data, T& value);
template <class T>
using ConvertDelegate = T (*)(std::string_view data);

/// A type that declares its own text parse.
template <class T>
concept HasStaticParse = requires(std::string_view text) {
    { T::Parse(text) } -> std::same_as<T>;
};
template <class T>
concept HasStaticTryParse = requires(std::string_view text, T& value) {
    { T::TryParse(text, value) } -> std::same_as<bool>;
};

namespace detail {
/// The per-type converter slots; empty (null) for every type but bool and std::string.
template <class T>
struct Specializer {
    static constexpr bool IsFilled = false;
    static constexpr TryConvertDelegate<T> TryConvertFunc = nullptr;
    static constexpr ConvertDelegate<T> ConvertFunc = nullptr;
};
template <>
struct Specializer<bool>;
template <>
struct Specializer<std::string>;

/// The position of `separator` in `data` from `from`, or npos. Cell texts are short, so
/// a one-byte separator is looked for in a plain loop rather than a library call.
inline size_t FindSeparator(std::string_view data, std::string_view separator, size_t from = 0) noexcept {
    if (separator.size() != 1)
        return data.find(separator, from);
    const char c = separator[0];
    for (size_t i = from; i < data.size(); ++i) {
        if (data[i] == c)
            return i;
    }
    return std::string_view::npos;
}

/// Calls `piece(text)` for each piece of `data` split at every `separator` (empty pieces
/// kept) until it returns false. Returns false when it was stopped.
template <class Fn>
bool ForEachPiece(std::string_view data, std::string_view separator, Fn&& piece) {
    if (separator.size() == 1) {
        // The common one-byte separator: one pass over the bytes.
        const char c = separator[0];
        const char* start = data.data();
        const char* const end = start + data.size();
        for (const char* p = start; p != end; ++p) {
            if (*p != c)
                continue;
            if (!piece(std::string_view(start, static_cast<size_t>(p - start))))
                return false;
            start = p + 1;
        }
        return piece(std::string_view(start, static_cast<size_t>(end - start)));
    }
    while (true) {
        const size_t at = FindSeparator(data, separator);
        if (at == std::string_view::npos)
            return piece(data);
        if (!piece(data.substr(0, at)))
            return false;
        data.remove_prefix(at + separator.size());
    }
}

/// The short list of plain numbers that most list cells hold ("1|2|3"), in one pass: each
/// piece parsed by the inline number parse into `values` (room for kShortList). False,
/// with `values` unspecified, for more pieces or a piece that needs the full parse; the
/// caller then converts `data` the general way, which gives the same values.
inline constexpr size_t kShortList = 16;
template <ParsableNumber T>
bool ParseShortList(std::string_view data, char separator, T* values, size_t& count) noexcept {
    const char* start = data.data();
    const char* const end = start + data.size();
    size_t n = 0;
    for (const char* p = start;; ++p) {
        if (p != end && *p != separator)
            continue;
        if (n == kShortList ||
            !ParseNumberFast(std::string_view(start, static_cast<size_t>(p - start)), values[n])) {
            return false;
        }
        ++n;
        if (p == end)
            break;
        start = p + 1;
    }
    count = n;
    return true;
}

/// As ParseShortList for an integer type, reading each byte once: digits accumulate as
/// they are met instead of each piece being found first and parsed after. Only for a
/// separator that no plain integer contains (not a digit, not '-'), so that the pieces and
/// their values are those of ParseShortList.
template <std::integral T>
[[gnu::always_inline]] inline bool ParseShortIntegerList(std::string_view data, char separator, T* values,
                                                         size_t& count) noexcept {
    using U = std::make_unsigned_t<T>;
    constexpr auto kMaxDigits = static_cast<size_t>(std::numeric_limits<T>::digits10);
    const char* p = data.data();
    const char* const end = p + data.size();
    size_t n = 0;
    while (true) {
        bool negative = false;
        if constexpr (std::is_signed_v<T>) {
            negative = p != end && *p == '-';
            p += negative;
        }
        const char* const digitsStart = p;
        U magnitude = 0;
        for (; p != end; ++p) {
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
            if (digit > 9)
                break;
            magnitude = static_cast<U>(magnitude * 10 + digit);
        }
        const auto digits = static_cast<size_t>(p - digitsStart);
        if (digits == 0 || digits > kMaxDigits || n == kShortList)
            return false;
        values[n++] = negative ? static_cast<T>(U{0} - magnitude) : static_cast<T>(magnitude);
        if (p == end)
            break;
        if (*p != separator)
            return false;
        ++p;
    }
    count = n;
    return true;
}

/// How many pieces ForEachPiece makes of a non-empty `data`.
inline size_t CountPieces(std::string_view data, std::string_view separator) noexcept {
    if (separator.size() == 1) {
        size_t count = 1;
        for (const char c : data)
            count += c == separator[0];
        return count;
    }
    size_t count = 1;
    for (size_t at = FindSeparator(data, separator); at != std::string_view::npos;
         at = FindSeparator(data, separator, at + separator.size())) {
        ++count;
    }
    return count;
}
}  // namespace detail

/// Converts cell text to typed values, lists, lists of lists and dictionaries. Collections split at every
/// separator, keeping empty pieces; the empty text is an empty collection. Stateless.
class StringConverter {
public:
    /// `data` as a T: bool ("0", "1", true / false in any case), std::string, char16_t, a number, or a
    /// type with a static `Parse`; any other type gives T{}. Raises T's parse error (FormatException,
    /// OverflowException) for bad text.
    template <class T>
    static T ConvertTo(std::string_view data);
    /// As ConvertTo, but false (and `value` = T{}) instead of a parse error.
    template <class T>
    static bool TryConvertTo(std::string_view data, T& value);

    /// The pieces of `data` between `separator`s, each converted as ConvertTo; empty text gives an empty
    /// list.
    template <class T>
    [[gnu::always_inline]] static inline std::vector<T> ConvertToList(std::string_view data,
                                                                      char16_t separator);
    /// On false `list` is left empty.
    template <class T>
    static bool TryConvertToList(std::string_view data, std::vector<T>& list, char16_t separator);

    /// The pieces between `separator1`s, each split at `separator2` into a list as ConvertToList.
    template <class T>
    static std::vector<std::vector<T>> ConvertToListList(std::string_view data, char16_t separator1,
                                                         char16_t separator2);
    /// On false `list` is left empty.
    template <class T>
    static bool TryConvertToListList(std::string_view data, std::vector<std::vector<T>>& list,
                                     char16_t separator1, char16_t separator2);

    /// Pairs split at `separator1`, key and value at `separator2`; parts after the second
    /// are ignored.
    template <class K, class V>
    static Dictionary<K, V> ConvertToDict(std::string_view data, char16_t separator1, char16_t separator2);
    /// Each pair must split into exactly two parts. On false `dict` is left empty.
    template <class K, class V>
    static bool TryConvertToDict(std::string_view data, Dictionary<K, V>& dict, char16_t separator1,
                                 char16_t separator2);

private:
    template <class T>
    friend struct detail::Specializer;

    static bool BoolTryConvert(std::string_view data, bool& value);
    static bool StringTryConvert(std::string_view data, std::string& value);
    static bool BoolConvert(std::string_view data);
    static std::string StringConvert(std::string_view data);
    // ConvertToList for a non-empty `data` that is no short list of plain numbers.
    template <class T>
    [[gnu::noinline]] static std::vector<T> ConvertToListGeneral(std::string_view data, char16_t separator);
    template <class T>
    static T DefaultConvert(std::string_view data);
    template <class T>
    static bool DefaultTryConvert(std::string_view data, T& value);

    [[noreturn]] static void ThrowPairWithoutSeparator(std::string_view pair);

    template <class T>
    static void CheckElementType() {
        static_assert(!std::is_same_v<T, char>,
                      "char is ambiguous here: use char16_t for a character, int8_t or uint8_t for a number");
        static_assert(std::is_default_constructible_v<T>, "converted types need a default value");
    }
};

namespace detail {
template <>
struct Specializer<bool> {
    static constexpr bool IsFilled = true;
    static constexpr TryConvertDelegate<bool> TryConvertFunc = &StringConverter::BoolTryConvert;
    static constexpr ConvertDelegate<bool> ConvertFunc = &StringConverter::BoolConvert;
};
template <>
struct Specializer<std::string> {
    static constexpr bool IsFilled = true;
    static constexpr TryConvertDelegate<std::string> TryConvertFunc = &StringConverter::StringTryConvert;
    static constexpr ConvertDelegate<std::string> ConvertFunc = &StringConverter::StringConvert;
};
}  // namespace detail

// The bool converters are inline: "0" and "1", the usual cells, cost two comparisons.
inline bool StringConverter::BoolTryConvert(std::string_view data, bool& value) {
    if (data.size() == 1 && (data[0] == '0' || data[0] == '1')) {
        value = data[0] == '1';
        return true;
    }
    return DefaultTryConvert<bool>(data, value);
}

inline bool StringConverter::BoolConvert(std::string_view data) {
    if (data.size() == 1 && (data[0] == '0' || data[0] == '1'))
        return data[0] == '1';
    return DefaultConvert<bool>(data);
}

template <class T>
T StringConverter::ConvertTo(std::string_view data) {
    CheckElementType<T>();
    if constexpr (detail::Specializer<T>::IsFilled) {
        return detail::Specializer<T>::ConvertFunc(data);
    } else {
        return DefaultConvert<T>(data);
    }
}

template <class T>
bool StringConverter::TryConvertTo(std::string_view data, T& value) {
    CheckElementType<T>();
    if constexpr (detail::Specializer<T>::IsFilled) {
        return detail::Specializer<T>::TryConvertFunc(data, value);
    } else {
        return DefaultTryConvert<T>(data, value);
    }
}

template <class T>
T StringConverter::DefaultConvert(std::string_view data) {
    if constexpr (std::is_same_v<T, bool>) {
        return detail::ParseBoolean(data);
    } else if constexpr (std::is_same_v<T, char16_t>) {
        return detail::ParseChar16(data);
    } else if constexpr (detail::ParsableNumber<T>) {
        return detail::ParseNumber<T>(data);
    } else if constexpr (HasStaticParse<T>) {
        return T::Parse(data);
    } else {
        return T{};
    }
}

template <class T>
bool StringConverter::DefaultTryConvert(std::string_view data, T& value) {
    value = T{};
    if constexpr (std::is_same_v<T, bool>) {
        return detail::TryParseBoolean(data, value);
    } else if constexpr (std::is_same_v<T, char16_t>) {
        return detail::TryParseChar16(data, value);
    } else if constexpr (detail::ParsableNumber<T>) {
        return detail::TryParseNumber<T>(data, value);
    } else if constexpr (HasStaticTryParse<T>) {
        return T::TryParse(data, value);
    } else {
        return false;
    }
}

template <class T>
inline std::vector<T> StringConverter::ConvertToList(std::string_view data, char16_t separator) {
    if (data.empty())
        return {};
    if constexpr (detail::ParsableNumber<T>) {
        // The short list of plain numbers, inline where the cell is read (the separator is
        // then usually a constant); everything else takes the general split below.
        if (separator < 0x80) {
            const auto c = static_cast<char>(separator);
            T values[detail::kShortList];
            size_t count = 0;
            bool parsed = false;
            if constexpr (std::integral<T>) {
                parsed = (c < '0' || c > '9') && c != '-'
                             ? detail::ParseShortIntegerList(data, c, values, count)
                             : detail::ParseShortList(data, c, values, count);
            } else {
                parsed = detail::ParseShortList(data, c, values, count);
            }
            if (parsed)
                return std::vector<T>(values, values + count);
        }
    }
    return ConvertToListGeneral<T>(data, separator);
}

template <class T>
std::vector<T> StringConverter::ConvertToListGeneral(std::string_view data, char16_t separator) {
    std::vector<T> list;
    const detail::Utf8Unit sep(separator);
    list.reserve(detail::CountPieces(data, sep.View()));
    detail::ForEachPiece(data, sep.View(), [&list](std::string_view piece) {
        list.push_back(ConvertTo<T>(piece));
        return true;
    });
    return list;
}

template <class T>
bool StringConverter::TryConvertToList(std::string_view data, std::vector<T>& list, char16_t separator) {
    list.clear();
    if (data.empty())
        return true;
    const detail::Utf8Unit sep(separator);
    list.reserve(detail::CountPieces(data, sep.View()));
    const bool ok = detail::ForEachPiece(data, sep.View(), [&list](std::string_view piece) {
        T value{};
        if (!TryConvertTo<T>(piece, value))
            return false;
        list.push_back(std::move(value));
        return true;
    });
    if (!ok)
        list.clear();
    return ok;
}

template <class T>
std::vector<std::vector<T>> StringConverter::ConvertToListList(std::string_view data, char16_t separator1,
                                                               char16_t separator2) {
    std::vector<std::vector<T>> list;
    if (data.empty())
        return list;
    const detail::Utf8Unit sep(separator1);
    list.reserve(detail::CountPieces(data, sep.View()));
    detail::ForEachPiece(data, sep.View(), [&](std::string_view piece) {
        list.push_back(ConvertToList<T>(piece, separator2));
        return true;
    });
    return list;
}

template <class T>
bool StringConverter::TryConvertToListList(std::string_view data, std::vector<std::vector<T>>& list,
                                           char16_t separator1, char16_t separator2) {
    list.clear();
    if (data.empty())
        return true;
    const detail::Utf8Unit sep(separator1);
    const bool ok = detail::ForEachPiece(data, sep.View(), [&](std::string_view piece) {
        std::vector<T> inner;
        if (!TryConvertToList<T>(piece, inner, separator2))
            return false;
        list.push_back(std::move(inner));
        return true;
    });
    if (!ok)
        list.clear();
    return ok;
}

template <class K, class V>
Dictionary<K, V> StringConverter::ConvertToDict(std::string_view data, char16_t separator1,
                                                char16_t separator2) {
    Dictionary<K, V> dict;
    if (data.empty())
        return dict;
    const detail::Utf8Unit pairSep(separator1);
    const detail::Utf8Unit partSep(separator2);
    detail::ForEachPiece(data, pairSep.View(), [&](std::string_view pair) {
        const size_t at = detail::FindSeparator(pair, partSep.View());
        if (at == std::string_view::npos)
            ThrowPairWithoutSeparator(pair);
        std::string_view value = pair.substr(at + partSep.View().size());
        value = value.substr(0, detail::FindSeparator(value, partSep.View()));
        K key = ConvertTo<K>(pair.substr(0, at));
        dict.Add(std::move(key), ConvertTo<V>(value));
        return true;
    });
    return dict;
}

template <class K, class V>
bool StringConverter::TryConvertToDict(std::string_view data, Dictionary<K, V>& dict, char16_t separator1,
                                       char16_t separator2) {
    dict = Dictionary<K, V>();
    if (data.empty())
        return true;
    const detail::Utf8Unit pairSep(separator1);
    const detail::Utf8Unit partSep(separator2);
    Dictionary<K, V> result;
    const bool ok = detail::ForEachPiece(data, pairSep.View(), [&](std::string_view pair) {
        const size_t at = detail::FindSeparator(pair, partSep.View());
        if (at == std::string_view::npos)
            return false;
        const std::string_view valueText = pair.substr(at + partSep.View().size());
        if (detail::FindSeparator(valueText, partSep.View()) != std::string_view::npos)
            return false;
        K key{};
        V value{};
        if (!TryConvertTo<K>(pair.substr(0, at), key) || !TryConvertTo<V>(valueText, value))
            return false;
        result.Add(std::move(key), std::move(value));
        return true;
    });
    if (ok)
        dict = std::move(result);
    return ok;
}

}  // namespace zelk::core
