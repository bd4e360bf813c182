/*
 * Checks conversion between text and UTF-8 bytes, and parsing of text into typed values with a
 * distinct exception for each kind of failure.
 */
#include <gtest/gtest.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/extensions/ByteArrayExtension.h"
#include "zelk/core/extensions/StringExtension.h"

namespace zelk::core {
namespace {

TEST(TextExtensions, BytesAndTextRoundTripAsUtf8) {
    const std::vector<uint8_t> bytes = StringExtension::AsBytes("\u4e2d!");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE4, 0xB8, 0xAD, '!'}));
    EXPECT_EQ(ByteArrayExtension::AsString(bytes), "\u4e2d!");
    EXPECT_EQ(ByteArrayExtension::AsString(std::span<const uint8_t>(bytes).first(3)), "\u4e2d");
    // Two of the character's three bytes form a cut sequence, which becomes one replacement
    // character instead of an error.
    EXPECT_EQ(ByteArrayExtension::AsString(std::span<const uint8_t>(bytes).first(2)), "\uFFFD");
}

TEST(TextExtensions, TypedConversionsKeepTheParseErrors) {
    EXPECT_TRUE(StringExtension::AsBool("1"));
    EXPECT_FALSE(StringExtension::AsBool("False"));
    EXPECT_EQ(StringExtension::AsInt("-42"), -42);
    EXPECT_EQ(StringExtension::AsLong("9000000000"), 9000000000LL);
    EXPECT_FLOAT_EQ(StringExtension::AsFloat("1.5"), 1.5f);
    EXPECT_DOUBLE_EQ(StringExtension::AsDouble("2.25"), 2.25);
    EXPECT_THROW(StringExtension::AsInt("x"), FormatException);
    // The digits are well formed but exceed the int maximum of 2147483647, so this is an overflow,
    // not a format error.
    EXPECT_THROW(StringExtension::AsInt("9000000000"), OverflowException);
    EXPECT_THROW(StringExtension::AsBool("yes"), FormatException);
}

}  // namespace
}  // namespace zelk::core
