/*
 * Pins down the binary config format byte by byte, then checks the parser that reads whole records
 * from it. Values go through a writer into a byte vector, are compared with literal bytes or read
 * back, and the reader must end exactly at the end of what was written. Tables of malformed input
 * fix which exception each kind of damage raises and that a failed read does not move the reader.
 * Compile-time checks limit the element types, and corrupted record data may only raise the
 * framework's own exception type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/CorruptInputs.h"
#include "support/ThrownType.h"
#include "zelk/core/gameconfig/TestRecords.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryGameConfigParser.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReaderExtension.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryWriterExtension.h"

namespace zelk::core {
namespace {

using test::ItemConfig;
using test::ThrownType;
using Bytes = std::vector<uint8_t>;

// Runs the callback on a new writer and takes its bytes, so each call yields only what that
// callback wrote.
template <class Fn>
Bytes Written(Fn&& write) {
    BinaryWriter writer;
    write(writer);
    return writer.TakeBytes();
}

// Comparing with literal bytes matters as much as reading back: a writer and a reader that shared
// the same mistake would still agree with each other. The check on Remaining() catches a read that
// consumes too little.
template <BinaryElement T>
void ExpectRoundTrip(const T& value, const Bytes& expected) {
    const Bytes bytes = Written([&](BinaryWriter& w) { BinaryWriterExtension::Write<T>(w, value); });
    EXPECT_EQ(bytes, expected);
    BinaryReader reader(bytes);
    EXPECT_EQ(BinaryReaderExtension::Read<T>(reader), value);
    EXPECT_EQ(reader.Remaining(), 0u);
}

// Has at least one value for each of the fourteen element types. Multi-byte numbers are
// little-endian, so int16_t -2, which is 0xFFFE, is stored as FE FF.
TEST(BinaryFormat, ScalarEncodings) {
    ExpectRoundTrip<bool>(true, {0x01});
    ExpectRoundTrip<bool>(false, {0x00});
    ExpectRoundTrip<char16_t>(u'a', {0x61});
    // A char16_t is stored as UTF-8 and so takes one to three bytes: U+00E9 has the bits 00011
    // 101001, which become C3 (110 00011) and A9 (10 101001).
    ExpectRoundTrip<char16_t>(u'\u00E9', {0xC3, 0xA9});
    ExpectRoundTrip<char16_t>(u'\u4E2D', {0xE4, 0xB8, 0xAD});
    ExpectRoundTrip<std::string>("", {0x00});
    ExpectRoundTrip<std::string>("\xE4\xB8\xAD", {0x03, 0xE4, 0xB8, 0xAD});  // byte count, not characters
    ExpectRoundTrip<int8_t>(-2, {0xFE});
    ExpectRoundTrip<int16_t>(-2, {0xFE, 0xFF});
    ExpectRoundTrip<int32_t>(0x01020304, {0x04, 0x03, 0x02, 0x01});
    ExpectRoundTrip<int64_t>(-1, Bytes(8, 0xFF));
    ExpectRoundTrip<uint8_t>(200, {0xC8});
    ExpectRoundTrip<uint16_t>(0xABCD, {0xCD, 0xAB});
    ExpectRoundTrip<uint32_t>(0xFFFFFFFEu, {0xFE, 0xFF, 0xFF, 0xFF});
    ExpectRoundTrip<uint64_t>(0x0102030405060708ull, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    ExpectRoundTrip<float>(1.0f, {0x00, 0x00, 0x80, 0x3F});
    ExpectRoundTrip<double>(-2.0, {0, 0, 0, 0, 0, 0, 0x00, 0xC0});
    // The first twelve bytes are the integer 15, lowest byte first. The last four are the flags:
    // byte 14 holds the scale 1 and the top bit of byte 15 the sign, giving -(15 / 10).
    ExpectRoundTrip<Decimal>(Decimal::Parse("-1.5"),
                             {0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x80});
    // The largest coefficient, 2^96 - 1, fills all twelve bytes, with scale 0 and a positive sign.
    ExpectRoundTrip<Decimal>(
        Decimal::Parse("79228162514264337593543950335"),
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
}

TEST(BinaryFormat, ReadRules) {
    // Any non-zero byte is true; a lone surrogate is written as U+FFFD.
    const Bytes two{0x02};
    BinaryReader boolean(two);
    EXPECT_TRUE(boolean.ReadBoolean());
    EXPECT_EQ(Written([](BinaryWriter& w) { w.WriteChar(u'\xD800'); }), (Bytes{0xEF, 0xBF, 0xBD}));

    struct ErrorCase {
        std::string name;
        Bytes bytes;
        std::function<void(BinaryReader&)> read;
        std::string error;
    };
    // The five-byte prefixes lie on both sides of a limit. Four bytes supply 28 bits, so the fifth
    // may add only four: FF FF FF FF 0F is a valid prefix that decodes to -1 and is refused later
    // as a length, while a fifth byte of 10 would set bit 32 and is refused as a prefix. List and
    // dictionary counts are plain four-byte integers instead, so 00 00 00 80 is the lowest int32_t
    // value.
    const std::vector<ErrorCase> cases = {
        {"int32 from 3 bytes",
         {1, 2, 3},
         [](BinaryReader& r) { (void)r.ReadInt32(); },
         "EndOfStreamException"},
        {"bool from nothing", {}, [](BinaryReader& r) { (void)r.ReadBoolean(); }, "EndOfStreamException"},
        {"string shorter than its prefix",
         {0x05, 'a', 'b'},
         [](BinaryReader& r) { (void)r.ReadString(); },
         "EndOfStreamException"},
        {"prefix cut short", {0x80}, [](BinaryReader& r) { (void)r.ReadString(); }, "EndOfStreamException"},
        {"negative string length",
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
         [](BinaryReader& r) { (void)r.ReadString(); },
         "IOException"},
        {"prefix of six bytes",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         [](BinaryReader& r) { (void)r.Read7BitEncodedInt(); },
         "FormatException"},
        {"fifth prefix byte above 4 bits",
         {0x80, 0x80, 0x80, 0x80, 0x10},
         [](BinaryReader& r) { (void)r.Read7BitEncodedInt(); },
         "FormatException"},
        {"decimal flags with low bits",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0},
         [](BinaryReader& r) { (void)r.ReadDecimal(); },
         "IOException"},
        {"decimal scale 29",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 29, 0},
         [](BinaryReader& r) { (void)r.ReadDecimal(); },
         "IOException"},
        {"char outside the BMP",
         {0xF0, 0x9F, 0x98, 0x80},
         [](BinaryReader& r) { (void)r.ReadChar(); },
         "FormatException"},
        {"char cut short", {0xE4, 0xB8}, [](BinaryReader& r) { (void)r.ReadChar(); }, "EndOfStreamException"},
        {"list of 2 ints with one",
         {2, 0, 0, 0, 1, 0, 0, 0},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadList<int32_t>(r); },
         "EndOfStreamException"},
        {"negative list count",
         {0xFF, 0xFF, 0xFF, 0xFF},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadList<int32_t>(r); },
         "ArgumentOutOfRangeException"},
        {"negative list-of-lists count",
         {0xFE, 0xFF, 0xFF, 0xFF},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadListList<int32_t>(r); },
         "ArgumentOutOfRangeException"},
        {"negative dictionary count",
         {0x00, 0x00, 0x00, 0x80},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadDict<int32_t, int32_t>(r); },
         "ArgumentOutOfRangeException"},
        // Huge counts fail on the bytes left before anything is allocated for them.
        {"huge list count",
         {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadList<int64_t>(r); },
         "EndOfStreamException"},
        {"huge string list count",
         {0xFF, 0xFF, 0xFF, 0x7F, 0},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadList<std::string>(r); },
         "EndOfStreamException"},
        {"huge list-of-lists count",
         {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadListList<Decimal>(r); },
         "EndOfStreamException"},
        {"huge dictionary count",
         {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 1, 0, 0, 0},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadDict<int32_t, int32_t>(r); },
         "EndOfStreamException"},
        {"repeated dictionary key",
         {2, 0, 0, 0, 7, 1, 7, 2},
         [](BinaryReader& r) { (void)BinaryReaderExtension::ReadDict<uint8_t, uint8_t>(r); },
         "DuplicateKeyException"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader reader(c.bytes);
        // The exception is compared by its exact type name, so a different exception fails the
        // case too.
        EXPECT_EQ(ThrownType([&] { c.read(reader); }), c.error);
    }
}

TEST(BinaryFormat, FailedReadLeavesThePosition) {
    // Every failing read of the reader, after one byte was read: the position stays at 1,
    // also when the failure is found after a length prefix or a few bytes.
    struct Case {
        std::string name;
        Bytes bytes;
        std::function<void(BinaryReader&)> read;
    };
    const std::vector<Case> cases = {
        {"int32 from 3 bytes", {1, 2, 3}, [](BinaryReader& r) { (void)r.ReadInt32(); }},
        {"bytes beyond the end", {1, 2}, [](BinaryReader& r) { (void)r.ReadBytes(3); }},
        {"string shorter than its prefix", {0x05, 'a', 'b'}, [](BinaryReader& r) { (void)r.ReadString(); }},
        {"string of 200 with 1", {0xC8, 0x01, 'a'}, [](BinaryReader& r) { (void)r.ReadString(); }},
        {"string prefix cut short", {0x80, 0x80}, [](BinaryReader& r) { (void)r.ReadString(); }},
        {"negative string length",
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
         [](BinaryReader& r) { (void)r.ReadString(); }},
        {"non-ASCII string cut short",
         {0x04, 0xE4, 0xB8, 0xAD},
         [](BinaryReader& r) { (void)r.ReadString(); }},
        {"prefix of six bytes",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         [](BinaryReader& r) { (void)r.Read7BitEncodedInt(); }},
        {"prefix cut short", {0x80, 0x80}, [](BinaryReader& r) { (void)r.Read7BitEncodedInt(); }},
        {"decimal flags with low bits",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0},
         [](BinaryReader& r) { (void)r.ReadDecimal(); }},
        {"decimal from 15 bytes", Bytes(15, 0), [](BinaryReader& r) { (void)r.ReadDecimal(); }},
        {"char outside the BMP", {0xF0, 0x9F, 0x98, 0x80}, [](BinaryReader& r) { (void)r.ReadChar(); }},
        {"char cut short", {0xE4, 0xB8}, [](BinaryReader& r) { (void)r.ReadChar(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The leading byte moves the start of the failing read to 1. Without it, a reader that
        // wrongly went back to the beginning of the data could not be told from one that restored
        // its position.
        Bytes bytes{0xAA};
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        BinaryReader reader(bytes);
        EXPECT_EQ(reader.ReadByte(), 0xAA);
        // An empty name means that nothing was thrown. Which exception it was does not matter
        // here, only that the read failed.
        EXPECT_NE(ThrownType([&] { c.read(reader); }), "");
        EXPECT_EQ(reader.Position(), 1u);
    }
}

TEST(BinaryFormat, SevenBitPrefixes) {
    struct Case {
        int32_t value;
        Bytes bytes;
    };
    // Each byte carries seven bits, lowest first, and its top bit says that another byte follows:
    // 200 is 72 + 128, so it becomes C8 (72 with the top bit set) and 01. The values sit at the
    // points where the length grows, such as 127 to 128 and 16383 to 16384. A negative value is
    // encoded as its unsigned 32-bit pattern and takes five bytes.
    const std::vector<Case> cases = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {200, {0xC8, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {1 << 21, {0x80, 0x80, 0x80, 0x01}},
        {1 << 28, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Written([&](BinaryWriter& w) { w.Write7BitEncodedInt(c.value); }), c.bytes);
        BinaryReader reader(c.bytes);
        EXPECT_EQ(reader.Read7BitEncodedInt(), c.value);
    }

    // At 200 bytes the length no longer fits in one prefix byte, so the total is 2 + 200.
    const std::string text(200, 'a');
    const Bytes bytes = Written([&](BinaryWriter& w) { w.WriteString(text); });
    ASSERT_EQ(bytes.size(), 202u);
    EXPECT_EQ(bytes[0], 0xC8);
    EXPECT_EQ(bytes[1], 0x01);
    BinaryReader reader(bytes);
    EXPECT_EQ(reader.ReadString(), text);

    const std::string large(20000, 'b');  // three prefix bytes
    const Bytes largeBytes = Written([&](BinaryWriter& w) { w.WriteString(large); });
    BinaryReader largeReader(largeBytes);
    EXPECT_EQ(largeReader.Length(), 20003u);
    EXPECT_EQ(largeReader.ReadString(), large);
}

TEST(BinaryFormat, IllFormedStringBytesAreReplaced) {
    // The prefix counts stored bytes, not the result: three bytes are read, but the replacement
    // for 0xFF is itself three bytes long, so the string returned has five.
    const Bytes bytes{0x03, 'a', 0xFF, 'b'};
    BinaryReader reader(bytes);
    EXPECT_EQ(reader.ReadString(),
              "a\xEF\xBF\xBD"
              "b");

    // Short strings are checked a word at a time: a stray byte at any position of any
    // short length must still send the string to the replacing decoder.
    for (size_t length = 1; length <= 40; ++length) {
        // Moves the stray byte through every position, which makes 820 strings over all lengths
        // and includes the bytes left over after the last full word.
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(std::to_string(length) + " bytes, 0xFF at " + std::to_string(at));
            // Lengths up to 40 fit in one prefix byte, so the text starts at index 1 and the stray
            // byte belongs at 1 + at.
            Bytes text{static_cast<uint8_t>(length)};
            text.insert(text.end(), length, 'a');
            text[1 + at] = 0xFF;
            BinaryReader stray(text);
            EXPECT_EQ(stray.ReadString(),
                      std::string(at, 'a') + "\xEF\xBF\xBD" + std::string(length - at - 1, 'a'));
        }
    }
}

TEST(BinaryFormat, Composites) {
    EXPECT_EQ(Written([](BinaryWriter& w) {
                  BinaryWriterExtension::WriteList<int32_t>(w, {1, 2});
              }),
              (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));

    // The empty inner list stands between two filled ones, so losing its count would shift
    // everything read after it.
    const std::vector<std::vector<int16_t>> grid{{1, 2}, {}, {3}};
    Dictionary<std::string, double> dict;
    dict.Add("b", 0.5);
    dict.Add("a", -1.0);
    // Three composites share one buffer without separators. Each read must therefore consume
    // exactly what its write produced, or the next one starts at the wrong byte.
    const Bytes bytes = Written([&](BinaryWriter& w) {
        BinaryWriterExtension::WriteListList<int16_t>(w, grid);
        BinaryWriterExtension::WriteDict<std::string, double>(w, dict);
        BinaryWriterExtension::WriteList<bool>(w, {true, false});
    });
    BinaryReader reader(bytes);
    EXPECT_EQ(BinaryReaderExtension::ReadListList<int16_t>(reader), grid);
    EXPECT_EQ((BinaryReaderExtension::ReadDict<std::string, double>(reader)),
              dict);  // same pairs, same order
    // std::vector<bool> packs its elements and hands out proxies instead of bool references, so it
    // needs to work separately from the other element types.
    EXPECT_EQ(BinaryReaderExtension::ReadList<bool>(reader), (std::vector<bool>{true, false}));
    EXPECT_EQ(reader.Remaining(), 0u);

    // Characters are element types too, keys included.
    Dictionary<char16_t, int32_t> byChar;
    byChar.Add(u'a', 1);
    byChar.Add(u'\u4E2D', 2);
    const Bytes charBytes =
        Written([&](BinaryWriter& w) { BinaryWriterExtension::WriteDict<char16_t, int32_t>(w, byChar); });
    BinaryReader charReader(charBytes);
    EXPECT_EQ((BinaryReaderExtension::ReadDict<char16_t, int32_t>(charReader)), byChar);
}

// This struct and the enum below exist only to be refused as element types.
struct DateTime {
    int64_t ticks = 0;
};
enum class EKind { A };

// Becomes false instead of stopping the build only while Read rejects a type in its declaration,
// through a constraint. If the rejection moved into the function body as a static_assert, the
// concept would be true for every type.
template <class T>
concept Readable = requires(BinaryReader& reader) {
    BinaryReaderExtension::Read<T>(reader);
};
template <class T>
concept Writable = requires(BinaryWriter& writer, const T& value) {
    BinaryWriterExtension::Write<T>(writer, value);
};

// The compiler does all the checking here, so a violation breaks the build and the body does
// nothing at run time.
TEST(BinaryFormat, OnlyTheFourteenElementTypesCompile) {
    static_assert(Readable<int32_t> && Readable<std::string> && Readable<Decimal> && Readable<char16_t>);
    // Plain char is refused although char16_t is accepted, and an enum is not treated as its
    // underlying integer.
    static_assert(!Readable<DateTime> && !Readable<EKind> && !Readable<char> && !Readable<long double>);
    static_assert(!Readable<std::vector<int>> && !Readable<const char*>);
    static_assert(Writable<uint64_t> && !Writable<DateTime> && !Writable<EKind>);
}

TEST(BinaryGameConfigParser, Records) {
    const BinaryGameConfigParser parser;
    // An empty table still needs its four-byte count. Four zero bytes give no records, whereas no
    // bytes at all is an error because the count itself cannot be read.
    EXPECT_TRUE(parser.Parse<ItemConfig>(Bytes{0, 0, 0, 0}).empty());
    EXPECT_EQ(ThrownType([&] { (void)parser.Parse<ItemConfig>(Bytes{}); }), "EndOfStreamException");

    ItemConfig sword(7, "Sword");
    sword.Weight = 2.5f;
    sword.Tags = {1, 2};
    const ItemConfig shield(9, "\xE7\x9B\xBE");
    Bytes bytes = Written([&](BinaryWriter& w) {
        // The record count comes first as an unsigned 32-bit value, and the records follow it
        // directly. It is written by hand because Pack covers a single record.
        w.WriteUInt32(2);
        sword.Pack(w);
        shield.Pack(w);
    });
    bytes.push_back(0xAA);  // trailing bytes are ignored
    const std::vector<ItemConfig> items = parser.Parse<ItemConfig>(bytes);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Id, 7);
    EXPECT_EQ(items[0].Name, "Sword");
    EXPECT_EQ(items[0].Weight, 2.5f);
    EXPECT_EQ(items[0].Tags, (std::vector<int>{1, 2}));
    EXPECT_EQ(items[1].Name, "\xE7\x9B\xBE");
    EXPECT_TRUE(items[1].Tags.empty());

    // A count of 2 with one record, and a count far beyond the data.
    const Bytes one = Written([&](BinaryWriter& w) {
        // The first record is complete, so the failure comes from the second. The parse throws and
        // does not return the record it could read.
        w.WriteUInt32(2);
        sword.Pack(w);
    });
    EXPECT_EQ(ThrownType([&] { (void)parser.Parse<ItemConfig>(one); }), "EndOfStreamException");
    // The count is 4294967295 with a single byte behind it. The expected error is the end of the
    // data, not a failed allocation.
    const Bytes huge{0xFF, 0xFF, 0xFF, 0xFF, 1};
    EXPECT_EQ(ThrownType([&] { (void)parser.Parse<ItemConfig>(huge); }), "EndOfStreamException");
}

TEST(BinaryGameConfigParser, CorruptDataNeverEscapesAsAnythingButAFrameworkError) {
    ItemConfig item(7, "Sword");
    item.Tags = {1, 2, 3};
    // Starts from valid data so that the variants also damage places deep inside the records, not
    // just the count.
    const Bytes valid = Written([&](BinaryWriter& w) {
        w.WriteUInt32(3);
        for (int i = 0; i < 3; ++i)
            item.Pack(w);
    });
    // Most variants throw, and each error captures its stack: keep the count modest.
    test::ForEachCorruptVariant(valid, 500, [](const Bytes& bytes) {
        // A variant may still parse, which is accepted. Only Exception and types derived from it
        // are caught, so a std::bad_alloc or std::length_error would leave the callback and fail
        // the test.
        try {
            (void)BinaryGameConfigParser().Parse<ItemConfig>(bytes);
        } catch (const Exception&) {
        }
    });
}

}  // namespace
}  // namespace zelk::core
