#include "zelk/core/helpers/EnumRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ThrownType.h"

namespace game {
enum class EColor : int8_t { Red = 1, Green = 2, Blue = -3 };
enum EAccess : uint16_t { Read = 1, Write = 2, Exec = 4 };
enum class EUnregistered { A = 1 };
enum class EResolved { X = 0, Y = 5 };
enum class EShortNames {};
enum class EManyNames {};
enum class EKeyedNames {};
}  // namespace game

ZELK_ENUM(game::EColor, Red, Green, Blue);
// Registered as flags, which is what lets a comma-separated list of names be parsed; the same kind
// of text is an error for EColor.
ZELK_FLAGS_ENUM(game::EAccess, Read, Write, Exec);

namespace zelk::core {
namespace {

using game::EAccess;
using game::EColor;
using test::ThrownType;

TEST(EnumRegistry, TypeNameIsFullyQualified) {
    EXPECT_EQ(TypeName<game::EColor>(), "game::EColor");
    EXPECT_EQ(TypeName<int>(), "int");
    const EnumInfo* info = EnumRegistry::Find<EColor>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->TypeName, "game::EColor");
    ASSERT_EQ(info->Members.size(), 3u);
    EXPECT_EQ(info->Members[2].Name, "Blue");
}

TEST(EnumRegistry, ParseNamesAndNumbers) {
    struct Case {
        std::string text;
        EColor value;
        // Empty when the text must parse; otherwise the expected exception type, and the value
        // above is just a filler that is not compared.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"Red", EColor::Red, ""},
        {" Green ", EColor::Green, ""},
        {"Blue", EColor::Blue, ""},
        {"2", EColor::Green, ""},
        {"-3", EColor::Blue, ""},
        {"+1", EColor::Red, ""},
        {"9", static_cast<EColor>(9), ""},       // numbers need not name a member
        {"red", EColor{}, "ArgumentException"},  // exact letter case
        {"Purple", EColor{}, "ArgumentException"},
        {"Red, Green", EColor{}, "ArgumentException"},  // lists only for flag enumerations
        {"", EColor{}, "ArgumentException"},
        {"128", EColor{}, "OverflowException"},  // outside int8_t
        {"1x", EColor{}, "FormatException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EColor value{};
        EXPECT_EQ(ThrownType([&] { value = EnumRegistry::Parse<EColor>(c.text); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(EnumRegistry, FlagEnumerationsCombineNames) {
    // Read is 1 and Write is 2, so the result is 3; the blank after the comma is ignored.
    EXPECT_EQ(EnumRegistry::Parse<EAccess>("Read, Write"), EAccess::Read | EAccess::Write);
    EXPECT_EQ(EnumRegistry::Parse<EAccess>("Exec"), EAccess::Exec);
    // A number is taken as it is: 6 is Write (2) plus Exec (4).
    EXPECT_EQ(EnumRegistry::Parse<EAccess>("6"), 6);
    // The empty piece between the two commas is not skipped but refused.
    EXPECT_EQ(ThrownType([] { (void)EnumRegistry::Parse<EAccess>("Read,,Write"); }), "ArgumentException");
    EXPECT_EQ(ThrownType([] { (void)EnumRegistry::Parse<EAccess>("-1"); }), "OverflowException");
}

TEST(EnumRegistry, UnregisteredTypesParseNumbersOnly) {
    EXPECT_EQ(EnumRegistry::Parse<game::EUnregistered>("1"), game::EUnregistered::A);
    EXPECT_EQ(ThrownType([] { (void)EnumRegistry::Parse<game::EUnregistered>("A"); }), "ArgumentException");
}

TEST(EnumRegistry, ResolverAnswersForUnknownTypesOnce) {
    int asked = 0;
    // The resolver holds a reference to the local counter, so it has to be removed before this
    // test returns.
    EnumRegistry::SetResolver([&asked](std::string_view typeName) -> std::optional<EnumInfo> {
        ++asked;
        if (typeName != "game::EResolved")
            return std::nullopt;
        // The type name is left empty here, yet the entry is later found under the name that was
        // asked for.
        return EnumInfo{"", false, {{"X", 0}, {"Y", 5}}};
    });
    EXPECT_EQ(EnumRegistry::Parse<game::EResolved>("Y"), game::EResolved::Y);
    EXPECT_EQ(EnumRegistry::Parse<game::EResolved>("X"), game::EResolved::X);
    EXPECT_EQ(asked, 1);  // the answer is kept
    // Here the resolver has no answer, and Find reports that as null instead of raising an error.
    EXPECT_EQ(EnumRegistry::Find("game::Nothing"), nullptr);
    // Removing the resolver does not remove what it supplied: the next lookup still finds the
    // type.
    EnumRegistry::SetResolver(nullptr);
    EXPECT_NE(EnumRegistry::Find("game::EResolved"), nullptr);
}

// Exact names are found by comparing a text's key with all the member keys at once. The
// result must be the one a plain search gives: for names of every length up to past the
// 16 bytes a key covers, names that differ in one byte only, a repeated name (the first
// wins), and over 64 members (beyond the match mask).
void CheckNamesAgreeWithASearch(std::string_view typeName, const std::vector<std::string>& names,
                                const auto& parse) {
    // The value of a member is its position in the list, so a parsed result can be compared
    // directly with the index a search finds.
    std::vector<EnumMember> members;
    for (size_t i = 0; i < names.size(); ++i)
        members.push_back({names[i], i});
    // Must come before the parse calls, which look the type up under this same name.
    EnumRegistry::Register(EnumInfo{std::string(typeName), false, members});
    std::vector<std::string> texts = names;
    for (const std::string& name : names) {
        for (size_t at = 0; at < name.size(); ++at) {
            std::string changed = name;
            // Uses 'r' where the byte is already 'q', so the text really changes in that one byte.
            changed[at] = changed[at] == 'q' ? 'r' : 'q';
            texts.push_back(changed);
        }
        // One byte longer than the name, to catch a lookup that would accept a matching prefix.
        texts.push_back(name + "q");
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Returns the first match, which gives the expected answer for repeated names too.
        const auto found = std::find(names.begin(), names.end(), text);
        if (found == names.end()) {
            EXPECT_EQ(ThrownType([&] { (void)parse(text); }), "ArgumentException");
        } else {
            EXPECT_EQ(parse(text), found - names.begin());
        }
    }
}

// Names of every length up to `maxLength` and, per length, two that differ from the
// first in one byte only, then `repeated` once more.
std::vector<std::string> NamesUpTo(size_t maxLength, const std::string& repeated) {
    std::vector<std::string> names;
    for (size_t length = 1; length <= maxLength; ++length) {
        names.push_back(std::string(length, 'a'));
        names.push_back(std::string(length - 1, 'a') + "b");
        names.push_back("b" + std::string(length - 1, 'a'));
    }
    names.push_back(repeated);
    return names;
}

TEST(EnumRegistry, NameLookupAgreesWithASearch) {
    const std::vector<std::string> names = NamesUpTo(20, "aaaa");  // repeated: the first "aaaa" answers
    CheckNamesAgreeWithASearch(TypeName<game::EShortNames>(), names, [](const std::string& text) {
        return static_cast<int>(EnumRegistry::Parse<game::EShortNames>(text));
    });
    // Names that all have keys (16 bytes at most, at most 64 of them) are found through a
    // table of the keys: the same answers, misses included.
    const std::vector<std::string> keyed = NamesUpTo(16, "ab");  // the first "ab" answers
    std::vector<EnumMember> keyedMembers;
    for (const std::string& name : keyed)
        keyedMembers.push_back({name, 0});
    const EnumInfo keyedInfo{"", false, keyedMembers};
    EXPECT_FALSE(detail::EnumLookup(keyedInfo).Slots.empty());
    CheckNamesAgreeWithASearch(TypeName<game::EKeyedNames>(), keyed, [](const std::string& text) {
        return static_cast<int>(EnumRegistry::Parse<game::EKeyedNames>(text));
    });
    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i)
        many.push_back("M" + std::to_string(i));
    CheckNamesAgreeWithASearch(TypeName<game::EManyNames>(), many, [](const std::string& text) {
        return static_cast<int>(EnumRegistry::Parse<game::EManyNames>(text));
    });
}

}  // namespace
}  // namespace zelk::core
