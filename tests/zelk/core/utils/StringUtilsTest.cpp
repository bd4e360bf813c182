/*
 * Checks the text helpers, mostly as tables of input and expected output whose failures name the
 * case. Strings are UTF-8 in memory, yet the helpers work on larger units: Reverse and HasChinese
 * look at whole characters, and Hash counts UTF-16 code units. The formatting helpers turn null
 * into empty text, while the version parser throws on malformed parts. The tests keep no shared
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {
namespace {

// Taking int lets character literals and hex values above 0x7F stand in one list without a
// narrowing error; each is then cut to a byte.
std::vector<uint8_t> B(std::initializer_list<int> bytes) {
    std::vector<uint8_t> v;
    for (int b : bytes)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(StringUtils, BytesToStringDecodesUtf8AndReplacesIllFormedSequences) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // One U+FFFD replaces each longest prefix of a valid sequence, not each byte and not each bad
    // run. E4 B8 begins a valid character and gives one; C0 can never start a character, so C0 AF
    // gives two. ED may not be followed by A0, so the encoded surrogate ED A0 80 gives three.
    const std::vector<Case> cases = {
        {"ascii", B({'a', 'b'}), "ab"},
        {"chinese", B({0xE4, 0xB8, 0xAD}), "\u4e2d"},
        {"bom kept", B({0xEF, 0xBB, 0xBF, 'x'}), "\uFEFFx"},
        {"emoji", B({0xF0, 0x9F, 0x98, 0x80}), "\U0001F600"},
        {"lone continuation", B({'a', 0x80, 'b'}), "a\uFFFDb"},
        {"truncated 3-byte", B({0xE4, 0xB8}), "\uFFFD"},
        {"truncated then ascii", B({0xE4, 0xB8, 'z'}), "\uFFFDz"},
        {"overlong", B({0xC0, 0xAF}), "\uFFFD\uFFFD"},
        {"surrogate", B({0xED, 0xA0, 0x80}), "\uFFFD\uFFFD\uFFFD"},
        {"empty", B({}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtils::BytesToString(c.bytes), c.text) << c.name;
        // The span overload must decode exactly as the vector one does.
        EXPECT_EQ(StringUtils::BytesToString(std::span<const uint8_t>(c.bytes)), c.text) << c.name;
    }
}

TEST(StringUtils, StringToBytesIsUtf8WithoutBom) {
    EXPECT_EQ(StringUtils::StringToBytes("\u4e2da"), B({0xE4, 0xB8, 0xAD, 'a'}));
    EXPECT_TRUE(StringUtils::StringToBytes("").empty());
    const std::string text = "round \u00e9 trip \U0001F600";
    EXPECT_EQ(StringUtils::BytesToString(StringUtils::StringToBytes(text)), text);
}

TEST(StringUtils, ToCamelCase) {
    // Underscores and spaces are dropped and the next letter is raised; the other letters keep
    // their case, so "x Yz" becomes "XYz". Raising is not limited to ASCII, as the accented first
    // letter of the last case shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hello_world", "HelloWorld"},
        {"__a  _b_ ", "AB"},
        {"already", "Already"},
        {"x Yz", "XYz"},
        {"", ""},
        {"___", ""},
        {"\u00e9t\u00e9_ok", "\u00c9t\u00e9Ok"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StringUtils::ToCamelCase(in), out) << in;
}

TEST(StringUtils, HasChinese) {
    // The accepted range runs from U+4E00 to U+9FA5 inclusive, and one character inside it is
    // enough. Both ends are tested together with their outer neighbours, U+4DFF and U+9FA6.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"latin text", false},         {"\u3072\u3089\u304c\u306a \u30ab\u30bf\u30ab\u30ca", false},  // kana
        {"\uff0c\u3002\uff01", false},  // full-width punctuation
        {"\u4dff\u9fa6", false},        // just outside the range
        {"abc\u4e00", true},           {"\u9fa5", true},
        {"\u6c49\u5b57", true},        {"", false},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StringUtils::HasChinese(in), out) << in;
}

struct Named {
    std::string ToString() const { return "named"; }
};

TEST(StringUtils, DictionaryToString) {
    const std::map<std::string, int> two{{"a", 1}, {"b", 2}};
    EXPECT_EQ(StringUtils::DictionaryToString(two), "a,1;b,2");
    EXPECT_EQ(StringUtils::DictionaryToString(two, "&", "="), "a=1&b=2");
    EXPECT_EQ(StringUtils::DictionaryToString(std::map<int, int>{}), "");
    // The cast supplies the map type, which a bare nullptr would not let the compiler deduce. A
    // null container reads like an empty one.
    EXPECT_EQ(StringUtils::DictionaryToString(static_cast<const std::map<int, int>*>(nullptr)), "");

    // A vector of pairs is accepted too, so the argument need not be a map. A null key or value
    // prints as nothing but keeps its separators, which gives ",;" for the first entry, and a
    // shared_ptr prints the value it points to.
    const std::vector<std::pair<const char*, std::shared_ptr<int>>> nulls{{nullptr, nullptr},
                                                                          {"k", std::make_shared<int>(7)}};
    EXPECT_EQ(StringUtils::DictionaryToString(nulls), ",;k,7");
    const std::map<int, bool> flags{{1, true}, {2, false}};
    EXPECT_EQ(StringUtils::DictionaryToString(flags), "1,True;2,False");
}

TEST(StringUtils, EnumerableToString) {
    EXPECT_EQ(StringUtils::EnumerableToString(std::vector<std::string>{"a", "b", "c"}), "a,b,c");
    EXPECT_EQ(StringUtils::EnumerableToString(std::vector<int>{1, 2}, " | "), "1 | 2");
    EXPECT_EQ(StringUtils::EnumerableToString(std::vector<const char*>{nullptr}), "");
    // An empty optional still takes its place in the list, hence the leading comma in ",3".
    EXPECT_EQ(StringUtils::EnumerableToString(std::vector<std::optional<int>>{std::nullopt, 3}), ",3");
    EXPECT_EQ(StringUtils::EnumerableToString(std::vector<int>{}), "");
    EXPECT_EQ(StringUtils::EnumerableToString(static_cast<const std::vector<int>*>(nullptr)), "");
    // Doubles print in short form, without trailing zeros: 3 stays "3", not "3.000000".
    EXPECT_EQ(StringUtils::EnumerableToString(std::vector<double>{0.1, 2.5, 3}), "0.1,2.5,3");
    // A type without a built-in text form is printed through its ToString method.
    EXPECT_EQ(StringUtils::EnumerableToString(std::vector<Named>(2)), "named,named");
}

TEST(StringUtils, VersionStringToInt) {
    // Each part is added after multiplying the running value by 100: "1.2.3" gives (1 * 100 + 2) *
    // 100 + 3 = 10203. A part of 100 or more carries over, so "1.100" and "2.0" both give 200 and
    // distinct versions can compare equal. Only the first part of "-1.5" is negative: -100 + 5 =
    // -95. The six-part case wraps to 1410065408.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"1.2.3", 10203},
        {"2.10", 210},
        {"1.0.10", 10010},
        {"3", 3},
        {"1.100", 200},
        {"2.0", 200},
        {" 1. 2", 102},
        {"-1.5", -95},
        // Wraps in 32 bits instead of failing: 100^5 overflows.
        {"1.0.0.0.0.0", static_cast<int32_t>(10000000000LL & 0xFFFFFFFFLL)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StringUtils::VersionStringToInt(in), out) << in;

    // Blanks around a number are tolerated, but each part needs at least one digit, so an empty
    // part or a lone sign is a format error.
    for (const char* bad : {"1..2", "", "1.", "a.1", "1.2b", "+", "1.-"}) {
        EXPECT_THROW(StringUtils::VersionStringToInt(bad), FormatException) << bad;
    }
    // Wrapping applies only to the combined value; a single part must fit in int32_t by itself,
    // and 2147483648 is one too large.
    EXPECT_THROW(StringUtils::VersionStringToInt("1.2147483648"), OverflowException);
    EXPECT_EQ(StringUtils::VersionStringToInt("-2147483648"), INT32_MIN);
}

TEST(StringUtils, SplitPathToDirAndName) {
    struct Case {
        std::string path, dir, name;
    };
    // The split is at the last '/', which belongs to neither half. A file directly under the root
    // therefore gets the same empty directory as a bare name, and a backslash is an ordinary
    // character.
    const std::vector<Case> cases = {
        {"a/b/c.txt", "a/b", "c.txt"}, {"c.txt", "", "c.txt"}, {"a/b/", "a/b", ""},
        {"/root", "", "root"},         {"a\\b", "", "a\\b"},   {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start out filled, so a path that leaves one of them unassigned shows up as
        // "stale" instead of passing as empty.
        std::string dir = "stale", name = "stale";
        StringUtils::SplitPathToDirAndName(c.path, dir, name);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(StringUtils, ReverseKeepsCharactersOutsideTheBmpWhole) {
    EXPECT_EQ(StringUtils::Reverse("abc"), "cba");
    EXPECT_EQ(StringUtils::Reverse(""), "");
    EXPECT_EQ(StringUtils::Reverse("\u4e2d\u6587x"), "x\u6587\u4e2d");
    // Reversing bytes would break the UTF-8 sequence, and reversing UTF-16 units would swap the
    // surrogate halves; the emoji must come through as one unit.
    EXPECT_EQ(StringUtils::Reverse("a\U0001F600b"), "b\U0001F600a");
    const std::string mixed = "z\u00e9\U0001F600\u4e2d";
    EXPECT_EQ(StringUtils::Reverse(StringUtils::Reverse(mixed)), mixed);
}

TEST(StringUtils, HashCountsUtf16CodeUnits) {
    EXPECT_EQ(StringUtils::Hash(""), 5381);
    // The hash starts at 5381 and does h * 33 + unit for each code unit: 177670 after 'a', 5863208
    // after 'b', 193485963 after 'c'. The same value is expected when Hash is called by name
    // through the runtime.
    EXPECT_EQ(StringUtils::Hash("abc"), 193485963);
    // One BMP character: a single code unit of value 0x4E2D.
    EXPECT_EQ(StringUtils::Hash("\u4e2d"), 5381 * 33 + 0x4E2D);
    // U+1F600 is the surrogate pair D83D DE00.
    EXPECT_EQ(StringUtils::Hash("\U0001F600"),
              static_cast<int32_t>(((5381u * 33u + 0xD83Du) * 33u + 0xDE00u)));
    // Wrapping values whose bit 31 was set come back non-negative.
    EXPECT_EQ(StringUtils::Hash(std::string(1000, 'z')), 901116309);
    EXPECT_EQ(StringUtils::Hash("Hello, world"), 309885165);
}

}  // namespace
}  // namespace zelk::core
