/*
 * Feeds literal and generated texts to StringConverter and compares the values and error types it
 * gives with the expected ones. Scalar tests pass tables of rows to one shared checker, which runs
 * the throwing and the Try form on the same text, so the two cannot drift apart unnoticed. Two
 * further checkers compare results with a reference: the full integer parse, or std::from_chars
 * for decimals. The later tests go from user types to lists, nested lists and dictionaries, where
 * empty items, separators and repeated keys matter. No test depends on another, so they can run in
 * any order.
 */
#include "zelk/core/helpers/StringConverter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/ThrownType.h"
#include "zelk/core/base/Decimal.h"

namespace zelk::core {
namespace {

using test::ThrownType;

// One row: the text, the value it converts to (when `error` is empty) or the exact error
// type that ConvertTo raises. TryConvertTo must agree: true and the value, or false and T{}.
template <class T>
struct Case {
    std::string text;
    // Read only when `error` is empty; in error rows it is just filler, such as the 0 in {"x", 0,
    // "FormatException"}.
    T value{};
    std::string error;
};

template <class T>
void CheckScalarCases(const std::vector<Case<T>>& cases) {
    for (const Case<T>& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        // Starts as T{} and keeps that value when ConvertTo throws, so it is compared only in rows
        // without an error.
        T converted{};
        EXPECT_EQ(ThrownType([&] { converted = StringConverter::ConvertTo<T>(c.text); }), c.error);
        T tried{};
        const bool ok = StringConverter::TryConvertTo<T>(c.text, tried);
        EXPECT_EQ(ok, c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(converted, c.value);
            EXPECT_EQ(tried, c.value);
        } else {
            // A refused text must leave T{} in the output, never a partly parsed number.
            EXPECT_EQ(tried, T{});
        }
    }
}

TEST(StringConverter, Bool) {
    // The words may vary in letter case and have white space around them, but the digits may not:
    // " TRUE\t" converts while " 1" is a format error.
    CheckScalarCases<bool>({
        {"0", false, ""},
        {"1", true, ""},
        {"true", true, ""},
        {"False", false, ""},
        {" TRUE\t", true, ""},
        {"yes", false, "FormatException"},
        {"", false, "FormatException"},
        {"2", false, "FormatException"},
        {" 1", false, "FormatException"},  // only the exact texts 0 and 1 are numbers
    });
}

TEST(StringConverter, SignedIntegers) {
    // The two errors separate texts that are no integer from integers that do not fit. The
    // 23-digit row is too large for 64 bits as well and must still be an overflow. "007" gives 7,
    // so leading zeros do not mean octal, and "0x10" is malformed rather than 16.
    CheckScalarCases<int32_t>({
        {"42", 42, ""},
        {"-7", -7, ""},
        {"+5", 5, ""},
        {" 12 ", 12, ""},
        {"007", 7, ""},
        {"2147483647", INT32_MAX, ""},
        {"-2147483648", INT32_MIN, ""},
        {"2147483648", 0, "OverflowException"},
        {"-2147483649", 0, "OverflowException"},
        {"99999999999999999999999", 0, "OverflowException"},
        {"", 0, "FormatException"},
        {"x", 0, "FormatException"},
        {"1.5", 0, "FormatException"},
        {"0x10", 0, "FormatException"},
        {"+-1", 0, "FormatException"},
        {"-", 0, "FormatException"},
        {"1 2", 0, "FormatException"},
        {"9999999999x", 0, "FormatException"},  // malformed wins over out of range
    });
    // int8_t is usually a character type in C++, so these rows also show that it is read as a
    // number: "127" is 127, not a single character.
    CheckScalarCases<int8_t>({{"-128", -128, ""}, {"127", 127, ""}, {"128", 0, "OverflowException"}});
    CheckScalarCases<int64_t>({
        {"-9223372036854775808", INT64_MIN, ""},
        {"9223372036854775808", 0, "OverflowException"},
    });
}

TEST(StringConverter, UnsignedIntegers) {
    // A minus sign is valid syntax for unsigned types too. "-1" is therefore out of range and not
    // malformed, and "-0" is simply 0.
    CheckScalarCases<uint8_t>({
        {"255", 255, ""},
        {"256", 0, "OverflowException"},
        {"-1", 0, "OverflowException"},
        {"-0", 0, ""},
    });
    CheckScalarCases<uint64_t>({
        {"18446744073709551615", UINT64_MAX, ""},
        {"18446744073709551616", 0, "OverflowException"},
    });
}

TEST(StringConverter, FloatingPoint) {
    // Too small and too large are treated differently: "1e-400" rounds to zero without an error,
    // while "1e400" overflows. The long row is a single text made of adjoining literals; it
    // reaches the same underflow by its many zeros instead of an exponent. "1,5" must fail, as a
    // comma is no decimal point here.
    CheckScalarCases<double>({
        {"1.5", 1.5, ""},
        {"-2.5e3", -2500.0, ""},
        {"+.5", 0.5, ""},
        {" 7. ", 7.0, ""},
        {"1e-400", 0.0, ""},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000001",
         0.0, ""},
        {"-Infinity", -std::numeric_limits<double>::infinity(), ""},
        {"1e400", 0.0, "OverflowException"},
        {"-1e400", 0.0, "OverflowException"},
        {"", 0.0, "FormatException"},
        {"abc", 0.0, "FormatException"},
        {"1e", 0.0, "FormatException"},
        {"0x1p3", 0.0, "FormatException"},
        {"1,5", 0.0, "FormatException"},
    });
    // The largest float is about 3.4028e38, so 3.5e38 overflows here although a double would hold
    // it.
    CheckScalarCases<float>({{"3.25", 3.25f, ""}, {"3.5e38", 0.0f, "OverflowException"}});
    // NaN is unequal to itself, so the table's EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(StringConverter::ConvertTo<double>("nan")));
    // "-1e-400" underflows to -0.0, which compares equal to 0.0; only signbit shows that the sign
    // was kept.
    EXPECT_TRUE(std::signbit(StringConverter::ConvertTo<double>("-1e-400")));
}

// Plain digit texts take a short cut that skips the overflow checks; the same text with a
// space in front takes the full parse. Both must agree on every value and every error,
// above all at the lengths where the short cut stops.
template <class T>
void CheckPlainIntegersAgreeWithFullParse() {
    // std::to_string promotes the narrow types to int, so the limits of int8_t come out as "127"
    // and "-128". For unsigned types the minimum is "0", and the negative texts must fail in the
    // same way on both paths.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "7",
                                      "-7",
                                      "007",
                                      "-007",
                                      std::to_string(std::numeric_limits<T>::max()),
                                      std::to_string(std::numeric_limits<T>::min())};
    constexpr size_t kLimit = std::numeric_limits<T>::digits10;  // the short cut's longest text
    // digits10 is the longest length at which every number fits: 2 for int8_t, 9 for int32_t. With
    // int32_t the lengths are 1, 8, 9, 10 and 11. The smallest digits10 used is 2, so kLimit - 1
    // is at least 1 and `digits - 1` below cannot wrap.
    for (const size_t digits : {size_t{1}, kLimit - 1, kLimit, kLimit + 1, kLimit + 2}) {
        for (const char lead : {'1', '9'}) {
            // Builds the smallest and the largest number of this length. With 10 digits they are
            // 1000000000, which fits int32_t, and 9999999999, which does not, so one length covers
            // both outcomes.
            const std::string number =
                std::string(1, lead) + std::string(digits - 1, lead == '1' ? '0' : '9');
            texts.push_back(number);
            texts.push_back("-" + number);
        }
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(std::string(detail::NumberTypeName<T>()) + " '" + text + "'");
        T fast{};
        T full{};
        // Compares the error types first. If both calls throw, `fast` and `full` are both still
        // T{}, and the value check below holds as well.
        EXPECT_EQ(ThrownType([&] { fast = StringConverter::ConvertTo<T>(text); }),
                  ThrownType([&] { full = StringConverter::ConvertTo<T>(" " + text); }));
        EXPECT_EQ(fast, full);
        T tried{};
        // Writes `full` a second time, now from the Try form, so the last check compares two Try
        // results. The calls have separate outputs, so their order does not matter.
        EXPECT_EQ(StringConverter::TryConvertTo<T>(text, tried),
                  StringConverter::TryConvertTo<T>(" " + text, full));
        EXPECT_EQ(tried, full);
    }
}

TEST(StringConverter, PlainIntegerShortCutAgreesWithFullParse) {
    // Each width has its own digits10, from 2 for the 8-bit types to 19 for uint64_t, so each has
    // its own length at which the short cut ends.
    CheckPlainIntegersAgreeWithFullParse<int8_t>();
    CheckPlainIntegersAgreeWithFullParse<int16_t>();
    CheckPlainIntegersAgreeWithFullParse<int32_t>();
    CheckPlainIntegersAgreeWithFullParse<int64_t>();
    CheckPlainIntegersAgreeWithFullParse<uint8_t>();
    CheckPlainIntegersAgreeWithFullParse<uint16_t>();
    CheckPlainIntegersAgreeWithFullParse<uint32_t>();
    CheckPlainIntegersAgreeWithFullParse<uint64_t>();
}

// Plain decimals ("-12.5") are computed by one division when that is exact; the result
// must be the correctly rounded one that from_chars gives, bit for bit, including at the
// digit and scale limits of the short cut and just past them.
template <class T>
void CheckPlainDecimalsRoundLikeFromChars() {
    // A fixed start value gives the same texts on each run, so a failure can be repeated, and
    // float and double are tested on the same texts.
    uint32_t seed = 2024;
    // The unsigned arithmetic wraps modulo 2^32 by definition, so the sequence does not depend on
    // the platform.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Some of these sit on either side of what the type holds exactly. Float covers all integers
    // up to 2^24 = 16777216, so 9999999 is exact and 99999999 is not; for double the limit 2^53
    // lies between the rows of 15 and 16 nines.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.0",
                                      "5.",
                                      ".5",
                                      "-.5",
                                      "0.1",
                                      "0.3",
                                      "1.7",
                                      "-12.5",
                                      "9999999",
                                      "99999999",
                                      "0.0000000001",
                                      "0.00000000001",
                                      "999999999999999",
                                      "9999999999999999",
                                      "0.0000000000000000000001"};
    for (int i = 0; i < 3000; ++i) {
        std::string digits;
        // Draws 1 to 17 digits. There is at least one, so the text can never be a bare "." or "-".
        for (uint32_t n = 1 + next() % 17; n > 0; --n)
            digits += static_cast<char>('0' + next() % 10);
        // The point may fall at either end. Digits "125" give ".125" at 0 and "12.5" at 2; at 3
        // the next condition picks "125" or "125.".
        const size_t point = next() % (digits.size() + 1);
        std::string text = (next() % 2 == 0 ? "" : "-") + digits.substr(0, point);
        if (point < digits.size() || next() % 2 == 0)
            text += "." + digits.substr(point);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        T expected{};
        const char* const end = text.data() + text.size();
        // from_chars must use up the whole text, otherwise `expected` would belong to a prefix
        // only. It accepts no leading plus, which is why the texts carry only minus signs.
        ASSERT_EQ(std::from_chars(text.data(), end, expected).ptr, end);
        const T converted = StringConverter::ConvertTo<T>(text);
        // -0.0 == 0.0 is true, so the value check alone would miss a lost sign in "-0".
        EXPECT_EQ(std::signbit(converted), std::signbit(expected));
        EXPECT_EQ(converted, expected);
    }
}

TEST(StringConverter, PlainDecimalShortCutRoundsCorrectly) {
    CheckPlainDecimalsRoundLikeFromChars<float>();
    CheckPlainDecimalsRoundLikeFromChars<double>();
}

TEST(StringConverter, CharIsExactlyOneUtf16Unit) {
    // The text is UTF-8 but the result is one UTF-16 unit, so the number of bytes does not decide.
    // E4 B8 AD is three bytes and one unit, 4E2D; the four-byte text needs a surrogate pair and
    // fails; FF never occurs in valid UTF-8.
    CheckScalarCases<char16_t>({
        {"a", u'a', ""},
        {"\xE4\xB8\xAD", u'\u4E2D', ""},
        {"ab", 0, "FormatException"},
        {"", 0, "FormatException"},
        {"\xF0\x9F\x98\x80", 0, "FormatException"},  // needs two code units
        {"\xFF", 0, "FormatException"},
    });
}

TEST(StringConverter, StringIsTheTextItself) {
    // Unlike for numbers, white space is kept and an empty text is a valid value.
    CheckScalarCases<std::string>({{"", "", ""}, {" a,b ", " a,b ", ""}});
}

enum class EColor { None = 0, Red = 1 };

// Has a static Parse but no TryParse, so it shows what each form does with such a type. The
// defaulted equality is what EXPECT_EQ needs.
struct Point {
    int x = 0;
    int y = 0;
    static Point Parse(std::string_view text) {
        const size_t comma = text.find(';');
        // Without this check npos + 1 would wrap to 0, both halves would be the whole text, and
        // "3" would give {3, 3}. For "3;4" the position is 1 and the halves are "3" and "4".
        if (comma == std::string_view::npos)
            throw FormatException("no ';'");
        return {StringConverter::ConvertTo<int>(text.substr(0, comma)),
                StringConverter::ConvertTo<int>(text.substr(comma + 1))};
    }
    bool operator==(const Point&) const = default;
};

// Has neither Parse nor TryParse; the non-empty text "7" must still give a default object.
struct Opaque {
    int value = 0;
    bool operator==(const Opaque&) const = default;
};

TEST(StringConverter, TypesWithoutParseGiveTheirEmptyValue) {
    EXPECT_EQ(StringConverter::ConvertTo<EColor>("Red"), EColor::None);
    EXPECT_EQ(StringConverter::ConvertTo<EColor>("1"), EColor::None);
    // Starts as Red so that None afterwards proves that the failing call reset it.
    EColor color = EColor::Red;
    EXPECT_FALSE(StringConverter::TryConvertTo("Red", color));
    EXPECT_EQ(color, EColor::None);
    EXPECT_EQ(StringConverter::ConvertTo<Opaque>("7"), Opaque{});
}

TEST(StringConverter, TypesWithParseUseIt) {
    EXPECT_EQ(StringConverter::ConvertTo<Point>("3;4"), (Point{3, 4}));
    EXPECT_EQ(ThrownType([] { (void)StringConverter::ConvertTo<Point>("3"); }), "FormatException");
    // Point declares no TryParse, so the try form cannot convert it.
    Point p{1, 1};
    EXPECT_FALSE(StringConverter::TryConvertTo("3;4", p));
    EXPECT_EQ(StringConverter::ConvertTo<Decimal>("19.90").ToString(), "19.90");
    Decimal d;
    EXPECT_TRUE(StringConverter::TryConvertTo("-0.5", d));
    EXPECT_EQ(d.ToString(), "-0.5");
}

TEST(StringConverter, Lists) {
    using V = std::vector<int>;
    // An empty text is an empty list, not a list with one empty item, which would be a format
    // error for int.
    EXPECT_EQ(StringConverter::ConvertToList<int>("", '|'), V{});
    EXPECT_EQ(StringConverter::ConvertToList<int>("1|2|3", '|'), (V{1, 2, 3}));
    EXPECT_EQ(StringConverter::ConvertToList<int>("7", '|'), V{7});
    EXPECT_EQ(ThrownType([] { (void)StringConverter::ConvertToList<int>("1||2", '|'); }), "FormatException");
    EXPECT_EQ(ThrownType([] { (void)StringConverter::ConvertToList<int8_t>("1|300", '|'); }),
              "OverflowException");
    // An empty item is a valid string, so the shape that fails for int gives three items here, and
    // a separator at the end adds a last empty one.
    EXPECT_EQ(StringConverter::ConvertToList<std::string>("a||b", '|'),
              (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(StringConverter::ConvertToList<std::string>("a|", '|'), (std::vector<std::string>{"a", ""}));
    // A separator outside ASCII (U+FF0C, the full-width comma) splits the UTF-8 text.
    EXPECT_EQ(StringConverter::ConvertToList<int>("1\xEF\xBC\x8C"
                                                  "2",
                                                  u'\uFF0C'),
              (V{1, 2}));

    // Short lists of plain numbers take a one-pass parse; a separator that a number can
    // hold (a digit, a sign) splits first, as in the general path.
    struct Case {
        std::string_view text;
        char16_t separator;
        V expected;
    };
    // The separator wins over its meaning in a number: "1-2-3" split at '-' gives 1, 2, 3 and not
    // 1, -2, -3, and "105" split at '0' gives 1 and 5. The lowest int is written as -2147483647 -
    // 1 because 2147483648 alone does not fit int.
    for (const Case& c : {Case{"-1|20|-300", u'|', V{-1, 20, -300}}, Case{"1-2-3", u'-', V{1, 2, 3}},
                          Case{"105", u'0', V{1, 5}}, Case{"1+2", u'+', V{1, 2}},
                          Case{"2147483647|-2147483648", u'|', V{2147483647, -2147483647 - 1}}}) {
        EXPECT_EQ(StringConverter::ConvertToList<int>(c.text, c.separator), c.expected) << c.text;
    }
    for (const std::string_view bad : {"-1-2", "1--2", "1|", "|1", "1|-", "1|2x"}) {
        // Texts without '|' are split at '-'. "-1-2" then starts with an empty item and "1--2" has
        // one in the middle, so both fail instead of giving negative numbers.
        const char16_t separator = bad.find('|') == std::string_view::npos ? u'-' : u'|';
        EXPECT_EQ(ThrownType([&] { (void)StringConverter::ConvertToList<int>(bad, separator); }),
                  "FormatException")
            << bad;
    }
    EXPECT_EQ(StringConverter::ConvertToList<uint8_t>("1|255", '|'), (std::vector<uint8_t>{1, 255}));
    EXPECT_EQ(ThrownType([] { (void)StringConverter::ConvertToList<uint8_t>("1|-1", '|'); }),
              "OverflowException");
    EXPECT_EQ(StringConverter::ConvertToList<int>(" 1| 2", '|'), (V{1, 2}));  // white space: the full parse

    // Starts non-empty so that the first failure visibly clears it; the 1 converted before the bad
    // item must not stay either. An empty text also gives an empty list, so only the return value
    // tells success from failure.
    V list{9};
    EXPECT_FALSE(StringConverter::TryConvertToList<int>("1||2", list, '|'));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(StringConverter::TryConvertToList<int>("", list, '|'));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(StringConverter::TryConvertToList<int>("4|5", list, '|'));
    EXPECT_EQ(list, (V{4, 5}));
}

TEST(StringConverter, ListsOfLists) {
    using VV = std::vector<std::vector<int>>;
    // An empty outer item is an empty inner list, by the same rule as an empty text in
    // ConvertToList, so "1,2||3" has three entries and no error.
    EXPECT_EQ(StringConverter::ConvertToListList<int>("1,2||3", '|', ','), (VV{{1, 2}, {}, {3}}));
    EXPECT_EQ(StringConverter::ConvertToListList<int>("1,2|3", '|', ','), (VV{{1, 2}, {3}}));
    EXPECT_EQ(StringConverter::ConvertToListList<int>("", '|', ','), VV{});
    EXPECT_EQ(ThrownType([] { (void)StringConverter::ConvertToListList<int>("1,x|3", '|', ','); }),
              "FormatException");

    VV list{{1}};
    // The first inner list is fine and the second fails at its empty item; the result must be
    // empty, without the {1, 2} already read.
    EXPECT_FALSE(StringConverter::TryConvertToListList<int>("1,2|3,,4", list, '|', ','));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(StringConverter::TryConvertToListList<int>("1,2||3", list, '|', ','));
    EXPECT_EQ(list, (VV{{1, 2}, {}, {3}}));
}

// Copies the entries in iteration order, so the comparisons check the order as well as the
// contents.
template <class K, class V>
std::vector<std::pair<K, V>> Pairs(const Dictionary<K, V>& dict) {
    return {dict.begin(), dict.end()};
}

TEST(StringConverter, Dictionaries) {
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Pairs(StringConverter::ConvertToDict<int, int>("1,10|2,20", '|', ',')), (P{{1, 10}, {2, 20}}));
    // The throwing form ignores cells after the second, so 99 is dropped.
    EXPECT_EQ(Pairs(StringConverter::ConvertToDict<int, int>("1,10,99", '|', ',')), (P{{1, 10}}));
    EXPECT_TRUE((StringConverter::ConvertToDict<int, int>("", '|', ',').empty()));
    // The keys come as b, then a, and must stay that way: entries keep the order of the text and
    // are not sorted.
    const auto named = StringConverter::ConvertToDict<std::string, int>("b,1|a,2", '|', ',');
    EXPECT_EQ(Pairs(named), (std::vector<std::pair<std::string, int>>{{"b", 1}, {"a", 2}}));

    struct ErrorCase {
        std::string text;
        std::string convertError;
        std::string tryError;  // "" means TryConvertToDict returns false without raising
    };
    // The two forms differ in two rows. A repeated key raises even from the Try form, and
    // "1,10,99" is accepted by ConvertToDict but refused by TryConvertToDict.
    const std::vector<ErrorCase> cases = {
        {"1,10|1,20", "DuplicateKeyException", "DuplicateKeyException"},
        {"1,10|2", "FormatException", ""},
        {"1,10||2,20", "FormatException", ""},
        {"1,x", "FormatException", ""},
        {"x,1", "FormatException", ""},
        {"1,10,99", "", ""},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ThrownType([&] { (void)StringConverter::ConvertToDict<int, int>(c.text, '|', ','); }),
                  c.convertError);
        Dictionary<int, int> dict;
        // An entry from before the call makes it visible that a refused text empties the
        // dictionary.
        dict.Add(5, 5);
        bool ok = true;
        EXPECT_EQ(
            ThrownType([&] { ok = StringConverter::TryConvertToDict<int, int>(c.text, dict, '|', ','); }),
            c.tryError);
        // When the Try form raises, nothing is assigned to `ok` and the contents of `dict` are
        // left unchecked.
        if (c.tryError.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(dict.empty());
        }
    }

    Dictionary<int, int> dict;
    EXPECT_TRUE((StringConverter::TryConvertToDict<int, int>("3,30|4,40", dict, '|', ',')));
    EXPECT_EQ(Pairs(dict), (P{{3, 30}, {4, 40}}));
}

TEST(StringConverter, DictionariesWithCharacterKeys) {
    const auto grades = StringConverter::ConvertToDict<char16_t, int>("A,90|\xE4\xB8\xAD,80", '|', ',');
    EXPECT_EQ(Pairs(grades), (std::vector<std::pair<char16_t, int>>{{u'A', 90}, {u'\u4E2D', 80}}));
    // The message is checked too, which ThrownType cannot do. The key must appear as its UTF-8
    // character and not as the code unit's number, 20013. Any other exception type passes this
    // handler and fails the test.
    try {
        (void)StringConverter::ConvertToDict<char16_t, int>("\xE4\xB8\xAD,1|\xE4\xB8\xAD,2", '|', ',');
        FAIL() << "no error";
    } catch (const DuplicateKeyException& e) {
        EXPECT_EQ(e.Message(), "An item with the same key has already been added. Key: \xE4\xB8\xAD");
    }
    Dictionary<char16_t, int> tried;
    EXPECT_TRUE((StringConverter::TryConvertToDict<char16_t, int>("x,1", tried, '|', ',')));
    EXPECT_EQ(tried.At(u'x'), 1);
}

}  // namespace
}  // namespace zelk::core
