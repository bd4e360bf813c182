/*
 * Pins down the decimal type's text form, bit layout and equality. A value is a 96-bit integer
 * with a sign and a scale from 0 to 28, which counts the fractional digits. Parsing and printing
 * keep the scale, so trailing zeros survive, while equality and hashing ignore it.
 */
#include "zelk/core/base/Decimal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ThrownType.h"

namespace zelk::core {
namespace {

using test::ThrownType;

TEST(Decimal, ParseAndTextRoundTrip) {
    struct Case {
        std::string text;
        std::string shown;  // ToString of the parsed value; "" when Parse fails with `error`
        std::string error;
    };
    // The largest integer is 2^96 - 1. Adding .5 to it overflows, because the tie rounds from the
    // odd 335 up to 336. At 28 digits a tie after ...678 stays and a tie after ...677 becomes
    // ...678. 7.9228162514264337593543950336 would need the integer 2^96, so it drops a digit and
    // rounds ...0336 to ...034.
    const std::vector<Case> cases = {
        {"19.90", "19.90", ""},
        {"-12.5", "-12.5", ""},
        {"+3", "3", ""},
        {" .5 ", "0.5", ""},
        {"7.", "7", ""},
        {"-0", "0", ""},
        {"0.000", "0.000", ""},
        {"79228162514264337593543950335", "79228162514264337593543950335", ""},
        {"79228162514264337593543950336", "", "OverflowException"},
        {"79228162514264337593543950335.5", "", "OverflowException"},
        // 28 fractional digits at most, the rest rounded half to even.
        {"0.12345678901234567890123456785", "0.1234567890123456789012345678", ""},
        {"0.12345678901234567890123456775", "0.1234567890123456789012345678", ""},
        {"0.123456789012345678901234567751", "0.1234567890123456789012345678", ""},
        // The largest integer fits with scale 28; one more unit does not, so the last
        // digit is rounded off; rounding up past 96 bits gives up one more digit.
        {"7.9228162514264337593543950335", "7.9228162514264337593543950335", ""},
        {"7.9228162514264337593543950336", "7.922816251426433759354395034", ""},
        {"7.92281625142643375935439503359", "7.922816251426433759354395034", ""},
        {"", "", "FormatException"},
        {".", "", "FormatException"},
        {"1.2.3", "", "FormatException"},
        {"1e3", "", "FormatException"},
        {"--1", "", "FormatException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Decimal value;
        EXPECT_EQ(ThrownType([&] { value = Decimal::Parse(c.text); }), c.error);
        // TryParse must accept and reject the same texts as Parse, but reports failure by its
        // result.
        Decimal tried;
        EXPECT_EQ(Decimal::TryParse(c.text, tried), c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(value.ToString(), c.shown);
            EXPECT_EQ(tried.ToString(), c.shown);
        }
    }
}

TEST(Decimal, BitsLayout) {
    // -1.5: integer 15, scale 1, sign bit.
    const Decimal d = Decimal::FromBits(15, 0, 0, 0x80010000u);
    EXPECT_EQ(d.ToString(), "-1.5");
    EXPECT_EQ(d.ToDouble(), -1.5);
    EXPECT_EQ(Decimal::Parse("-1.5").Flags(), 0x80010000u);
    const Decimal big = Decimal::FromBits(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    EXPECT_EQ(big.ToString(), "79228162514264337593543950335");
    // The scale sits in bits 16 to 23, so 28 shifted by 16 puts the integer 1 at the 28th decimal
    // place.
    EXPECT_EQ(Decimal::FromBits(1, 0, 0, 28u << 16).ToString(), "0.0000000000000000000000000001");

    // The first value has scale 29, one over the limit. The others set bits outside the scale and
    // sign fields.
    for (const uint32_t flags : {29u << 16, 0x00000001u, 0x40000000u, 0x01000000u}) {
        SCOPED_TRACE(flags);
        // Starts at 1, so that a zero afterwards shows that the failed call itself wrote the
        // output.
        Decimal out = Decimal::Parse("1");
        EXPECT_FALSE(Decimal::TryFromBits(1, 0, 0, flags, out));
        EXPECT_TRUE(out.IsZero());
        EXPECT_EQ(ThrownType([&] { (void)Decimal::FromBits(1, 0, 0, flags); }), "ArgumentException");
    }
}

TEST(Decimal, EqualityAndHashFollowTheValue) {
    EXPECT_EQ(Decimal::Parse("1.5"), Decimal::Parse("1.500"));
    // Zero with the sign bit and scale 5 still equals plain zero.
    EXPECT_EQ(Decimal::Parse("0"), Decimal::FromBits(0, 0, 0, 0x80050000u));
    EXPECT_NE(Decimal::Parse("1.5"), Decimal::Parse("-1.5"));
    EXPECT_NE(Decimal::Parse("1.5"), Decimal::Parse("15"));
    // Equal values must hash alike, or a hashed container would miss a key written with another
    // scale.
    EXPECT_EQ(Decimal::Parse("2.50").Hash(), Decimal::Parse("2.5").Hash());
    EXPECT_EQ(Decimal::Parse("0.1").ToDouble(), 0.1);
}

}  // namespace
}  // namespace zelk::core
