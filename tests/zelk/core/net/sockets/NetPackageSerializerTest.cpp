/*
 * Checks how packages become frames in a byte stream and how received bytes become packages again.
 * The default serializer puts a big-endian length of two or four bytes before each body; the line
 * serializer ends each body with a line feed. A serializer keeps unfinished input between calls,
 * so tests cut streams at awkward places and feed the parts in order. Two further paths avoid
 * copying: one receives straight into the room of an unfinished frame, the other leaves long byte
 * runs in the package when sending.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zelk/core/base/Exception.h"
#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackage/RawNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializerFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/LineNetPackageSerializerFactory.h"

namespace zelk::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Packages = std::vector<std::shared_ptr<INetPackage>>;

// Going through string_view leaves out the literal's closing zero byte, which would otherwise
// count as data.
Bytes B(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

DefaultZelkNetPackage Zelk(std::int32_t protoId, std::uint32_t sessionId, Bytes data) {
    DefaultZelkNetPackage p;
    p.ProtoId = protoId;
    p.SessionId = sessionId;
    p.Data = std::move(data);
    return p;
}

// The cast to a reference throws if the serializer made another package type, so the test fails
// there and does not read the wrong fields.
const DefaultZelkNetPackage& AsZelk(const std::shared_ptr<INetPackage>& p) {
    return dynamic_cast<const DefaultZelkNetPackage&>(*p);
}
const Bytes& RawData(const std::shared_ptr<INetPackage>& p) {
    return dynamic_cast<const RawNetPackage&>(*p).Data;
}

// w is the width of the length prefix in bytes. No body limit is passed here, so the default one
// applies.
std::unique_ptr<INetPackageSerializer> ZelkSerializer(int w) {
    return DefaultNetPackageSerializerFactory(std::make_shared<DefaultZelkNetPackageFactory>(), w)
        .CreateNetPackageSerializer();
}

// Builds the serializer without its factory, so that a test can set the body limit itself.
std::unique_ptr<INetPackageSerializer> RawSerializer(int w, std::int32_t maxBody) {
    return std::make_unique<DefaultNetPackageSerializer>(std::make_shared<RawNetPackageFactory>(), w,
                                                         maxBody);
}

std::unique_ptr<INetPackageSerializer> LineSerializer(std::int32_t maxLine = 1 << 20) {
    return LineNetPackageSerializerFactory(std::make_shared<RawNetPackageFactory>(), maxLine)
        .CreateNetPackageSerializer();
}

class LengthPrefixTest : public ::testing::TestWithParam<int> {};

// The worst way a stream can be split: each call brings one byte, even within the length prefix.
// All calls but the last must return nothing. The negative ProtoId and the SessionId near the top
// of its range also show that signs survive the trip.
TEST_P(LengthPrefixTest, FrameFedOneBytePerCallYieldsOnePacketAtItsLastByte) {
    auto serializer = ZelkSerializer(GetParam());
    const Bytes frame = serializer->Serialize(Zelk(-5, 0xFFFFFFFEu, B("hello")));
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        ASSERT_TRUE(serializer->Deserialize({&frame[i], 1}).empty()) << "byte " << i;
    }
    Packages last = serializer->Deserialize({&frame.back(), 1});
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(AsZelk(last[0]).ProtoId, -5);
    EXPECT_EQ(AsZelk(last[0]).SessionId, 0xFFFFFFFEu);
    EXPECT_EQ(AsZelk(last[0]).Data, B("hello"));
}

TEST_P(LengthPrefixTest, MergedFramesAndASplitThirdComeOutInOrder) {
    auto serializer = ZelkSerializer(GetParam());
    Bytes stream;
    for (int id : {1, 2, 3}) {
        const Bytes f = serializer->Serialize(Zelk(id, 0, Bytes(static_cast<std::size_t>(id * 100), 'x')));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Each frame has the prefix and 12 bytes of fields before its data, and the first two carry
    // 100 and 200 data bytes. With a four-byte prefix that is 8 + 24 + 300 = 332.
    const std::size_t firstTwo = 2 * GetParam() + 12 * 2 + 300;
    // Seven bytes into the third frame the prefix is complete but the body is not: with a
    // four-byte prefix, three bytes of the body have arrived. The serializer has to hold them
    // until the second call.
    const std::size_t cut = firstTwo + 7;  // inside the third frame
    Packages first = serializer->Deserialize({stream.data(), cut});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(AsZelk(first[0]).ProtoId, 1);
    EXPECT_EQ(AsZelk(first[1]).Data.size(), 200u);
    Packages rest = serializer->Deserialize({stream.data() + cut, stream.size() - cut});
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(AsZelk(rest[0]).ProtoId, 3);
    EXPECT_EQ(AsZelk(rest[0]).Data, Bytes(300, 'x'));
}

// A length of zero is a valid frame. It must give one package with no data and must not be taken
// for "nothing received yet".
TEST_P(LengthPrefixTest, EmptyRawBodyIsJustTheLengthPrefix) {
    auto serializer = RawSerializer(GetParam(), 1024);
    const Bytes frame = serializer->Serialize(RawNetPackage{});
    EXPECT_EQ(frame, Bytes(static_cast<std::size_t>(GetParam()), 0));
    Packages out = serializer->Deserialize(frame);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(RawData(out[0]).empty());
}

INSTANTIATE_TEST_SUITE_P(PrefixWidth, LengthPrefixTest, ::testing::Values(2, 4),
                         [](const auto& info) { return "W" + std::to_string(info.param); });

TEST(DefaultNetPackageSerializer, WireLayoutIsBigEndian) {
    // The prefix counts the body without itself: 12 bytes of fields and 3 of data make 15. The
    // fields follow as ProtoId, SessionId and data length, four bytes each whatever the prefix
    // width.
    const Bytes w4 = ZelkSerializer(4)->Serialize(Zelk(1, 2, {7, 8, 9}));
    EXPECT_EQ(w4, (Bytes{0, 0, 0, 15, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 7, 8, 9}));
    const Bytes w2 = ZelkSerializer(2)->Serialize(Zelk(0x01020304, 0xA0B0C0D0u, {}));
    EXPECT_EQ(w2, (Bytes{0, 12, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 0}));
}

// The length is signed, so two bytes reach only 0x7FFF; 32768 would set the top bit and be read as
// negative. The body limit here is 1 MiB, so the refusal comes from the width and not from the
// limit.
TEST(DefaultNetPackageSerializer, TwoByteWidthFramesUpTo32767Bytes) {
    auto serializer = RawSerializer(2, 1 << 20);
    const Bytes frame = serializer->Serialize(RawNetPackage(Bytes(32767, 1)));
    EXPECT_EQ(frame[0], 0x7F);
    EXPECT_EQ(frame[1], 0xFF);
    EXPECT_THROW(serializer->Serialize(RawNetPackage(Bytes(32768, 1))), ArgumentOutOfRangeException);
}

TEST(DefaultNetPackageSerializer, MalformedInputThrows) {
    struct Case {
        const char* name;
        int w;
        Bytes bytes;
    };
    // The limit is 256 in all cases. 0x0101 is 257, one too many, and must be refused from the
    // prefix alone, before any body arrives. In the last case a good one-byte frame comes first,
    // and the call still throws and does not return it.
    const std::vector<Case> cases = {
        {"W2 top bit set", 2, {0x80, 0x00}},
        {"W4 negative", 4, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"W4 above the limit, header only", 4, {0x00, 0x00, 0x01, 0x01}},
        {"W2 above the limit after a good frame", 2, {0x00, 0x01, 0x41, 0x01, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto serializer = RawSerializer(c.w, 256);
        EXPECT_THROW(serializer->Deserialize(c.bytes), FormatException);
    }
}

TEST(DefaultNetPackageSerializer, PackageLengthFieldIsHeldToItsFrame) {
    auto serializer = ZelkSerializer(4);
    // Body of 14 bytes whose Data length says 100: must not read into the next frame.
    Bytes overlong = {0, 0, 0, 14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 100, 'a', 'b'};
    // These bytes stand directly behind the bad frame and are more than enough to fill the claimed
    // 100. The read can therefore fail only because it is held to the frame, not because the input
    // ran out.
    const Bytes next = serializer->Serialize(Zelk(2, 0, Bytes(100, 'z')));
    overlong.insert(overlong.end(), next.begin(), next.end());
    EXPECT_THROW(serializer->Deserialize(overlong), EndOfStreamException);

    auto negative = ZelkSerializer(4);
    // The frame length of 12 is correct here; only the data length inside has its top bit set,
    // which makes it negative.
    EXPECT_THROW(negative->Deserialize(Bytes{0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0, 0, 0}),
                 FormatException);

    // Data shorter than the frame: the rest of the frame is skipped, the next one is whole.
    auto shorter = ZelkSerializer(4);
    // The body length of 15 covers 12 bytes of fields, one byte of data and the two P bytes that
    // the fields do not account for.
    Bytes padded = {0, 0, 0, 15, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 'a', 'P', 'P'};
    padded.insert(padded.end(), next.begin(), next.end());
    Packages out = shorter->Deserialize(padded);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(AsZelk(out[0]).Data, B("a"));
    EXPECT_EQ(AsZelk(out[1]).ProtoId, 2);
}

TEST(DefaultNetPackageSerializerFactory, RejectsOtherWidthsAndGivesEachConnectionItsOwnState) {
    for (int w : {0, 1, 3, 8}) {
        try {
            DefaultNetPackageSerializerFactory factory(std::make_shared<RawNetPackageFactory>(), w);
            // Reached only if the constructor did not throw, which by itself would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "width " << w << " accepted";
        } catch (const ArgumentException& e) {
            EXPECT_STREQ(e.what(), "Invalid bodyLengthValueSize, need 2 or 4");
        }
    }
    DefaultNetPackageSerializerFactory factory(std::make_shared<RawNetPackageFactory>(), 2);
    auto a = factory.CreateNetPackageSerializer();
    auto b = factory.CreateNetPackageSerializer();
    const Bytes frame = a->Serialize(RawNetPackage(B("xyz")));
    // Three of the five bytes: the prefix and the first letter. The other serializer then gets a
    // whole frame before this one gets its rest, so any shared buffer would mix the two.
    EXPECT_TRUE(a->Deserialize({frame.data(), 3}).empty());
    Packages fromB = b->Deserialize(frame);
    ASSERT_EQ(fromB.size(), 1u);
    EXPECT_EQ(RawData(fromB[0]), B("xyz"));
    Packages fromA = a->Deserialize({frame.data() + 3, frame.size() - 3});
    ASSERT_EQ(fromA.size(), 1u);
    EXPECT_EQ(RawData(fromA[0]), B("xyz"));
}

TEST(DefaultNetPackageSerializer, RestOfALargeFrameIsReceivedIntoItsOwnRoom) {
    auto serializer = RawSerializer(4, 1 << 24);
    Bytes body(50000);
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i * 13);
    // Two frames in one buffer; the small second one shows at the end that the serializer is ready
    // for ordinary input again.
    const Bytes frame =
        Concat(serializer->Serialize(RawNetPackage(body)), serializer->Serialize(RawNetPackage(B("n"))));
    const std::size_t firstFrame = 4 + body.size();

    EXPECT_TRUE(serializer->ReceiveSpace(1).empty()) << "no frame under way";
    EXPECT_TRUE(serializer->Deserialize({frame.data(), 3}).empty());
    EXPECT_TRUE(serializer->ReceiveSpace(1).empty()) << "length prefix not complete";
    EXPECT_TRUE(serializer->Deserialize({frame.data() + 3, 997}).empty());
    // After 1000 bytes, 49004 of the frame's 50004 are missing. Asking for 49005 is one more than
    // that, so no room is offered and the caller has to use Deserialize.
    EXPECT_TRUE(serializer->ReceiveSpace(firstFrame - 999).empty()) << "less missing than asked for";

    std::size_t at = 1000;
    // The room offered is always exactly what is missing: 49004, then 29004, and 29004 again after
    // a commit of zero bytes, which must change nothing. Four bytes are left for the last step.
    for (std::size_t part : {20000u, 0u, 29000u}) {
        auto room = serializer->ReceiveSpace(1);
        ASSERT_EQ(room.size(), firstFrame - at);
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), part, room.begin());
        at += part;
        EXPECT_TRUE(serializer->CommitReceived(part).empty());
    }
    auto room = serializer->ReceiveSpace(1);
    ASSERT_EQ(room.size(), 0u + firstFrame - at);
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), room.size(), room.begin());
    // The commit that completes the frame returns the package, just as Deserialize would. Until
    // then each commit returns nothing.
    Packages out = serializer->CommitReceived(room.size());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(RawData(out[0]), body);
    Packages next = serializer->Deserialize({frame.data() + firstFrame, frame.size() - firstFrame});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(RawData(next[0]), B("n"));

    auto huge = RawSerializer(4, 1 << 24);
    // The claim is within the limit of 16 MiB, so it is no error. The peer has sent only five
    // bytes, though, and memory should not be set aside on its word.
    EXPECT_TRUE(huge->Deserialize(Bytes{0x00, 0x20, 0x00, 0x00, 1}).empty());  // a 2 MiB body
    EXPECT_TRUE(huge->ReceiveSpace(1).empty()) << "a large claim is not allocated up front";
}

// A packet writing several byte runs of the given lengths, each filled with its own byte.
class RunsPackage : public INetPackage {
public:
    explicit RunsPackage(std::vector<std::size_t> lengths) {
        for (std::size_t i = 0; i < lengths.size(); ++i)
            runs.emplace_back(lengths[i], static_cast<std::uint8_t>('a' + i));
    }
    // Must match what Serialize writes: one separator byte and the run itself for each entry. Runs
    // of 0 and 5 bytes give 1 + 6 = 7.
    std::int32_t SerializedSize() const override {
        std::size_t size = 0;
        for (const auto& run : runs)
            size += 1 + run.size();
        return static_cast<std::int32_t>(size);
    }
    void Serialize(NetPackageWriter& writer) const override {
        for (const auto& run : runs) {
            writer.WriteByte('|');
            writer.WriteBytes(run);
        }
    }
    // Does nothing, because this package is only ever sent in these tests.
    void Deserialize(NetPackageReader&, std::int32_t) override {}

    std::vector<Bytes> runs;
};

// The frame a borrowing serializer described, put together.
Bytes Assembled(const Bytes& owned, const NetPackageWriter::BorrowedRuns& borrowed) {
    Bytes all;
    std::size_t from = 0;
    for (std::size_t i = 0; i < borrowed.count; ++i) {
        const auto& run = borrowed.runs[i];
        // run.at is a position in the owned bytes, not in the finished frame. With a run at 5, the
        // owned bytes up to 5 come first, then the run, and copying goes on from 5.
        all.insert(all.end(), owned.begin() + static_cast<std::ptrdiff_t>(from),
                   owned.begin() + static_cast<std::ptrdiff_t>(run.at));
        all.insert(all.end(), run.bytes.begin(), run.bytes.end());
        from = run.at;
    }
    all.insert(all.end(), owned.begin() + static_cast<std::ptrdiff_t>(from), owned.end());
    return all;
}

TEST(NetPackageSerializer, BorrowingFrameIsTheFrameWithLongRunsLeftInThePackage) {
    const std::size_t kLong = NetPackageWriter::MinBorrowedRun;
    struct Case {
        const char* name;
        std::unique_ptr<INetPackageSerializer> (*serializer)();
        std::vector<std::size_t> runs;
        std::size_t borrowedRuns;
    };
    // Only runs of at least kLong bytes are borrowed, and at most four of them. In the last case
    // six are long enough, so the remaining two are copied into the frame, which must still come
    // out the same.
    const Case cases[] = {
        {"W4 short runs only", [] { return RawSerializer(4, 1 << 24); }, {0, 5, kLong - 1}, 0},
        {"W4 long runs", [] { return RawSerializer(4, 1 << 24); }, {kLong, 3, 70000}, 2},
        {"W2 one long run", [] { return RawSerializer(2, 1 << 15); }, {30000}, 1},
        {"line, a long run before the line end", [] { return LineSerializer(); }, {kLong}, 1},
        {"more long runs than are listed",
         [] { return RawSerializer(4, 1 << 24); },
         {kLong, kLong, kLong, kLong, kLong + 1, kLong + 2},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The borrowed runs stay in this package's memory, so it has to live until the frame has
        // been put together.
        const RunsPackage package(c.runs);
        auto serializer = c.serializer();
        Bytes frame{9, 9, 9};  // old contents go
        NetPackageWriter::BorrowedRuns borrowed;
        serializer->SerializeBorrowing(package, frame, borrowed);
        EXPECT_EQ(borrowed.count, c.borrowedRuns);
        for (std::size_t i = 0; i < borrowed.count; ++i)
            EXPECT_GE(borrowed.runs[i].bytes.size(), kLong);
        // The plain serializer is the reference: however the bytes are divided, the whole must
        // equal its frame.
        EXPECT_EQ(Assembled(frame, borrowed), serializer->Serialize(package));
    }

    // A package writing more than it declared fails in a borrowed run too.
    class Overlong : public RunsPackage {
    public:
        Overlong() : RunsPackage({kLong}) {}
        // Declares 10 bytes, while the inherited Serialize writes a separator and a run of kLong
        // bytes.
        std::int32_t SerializedSize() const override { return 10; }
    };
    Bytes frame;
    NetPackageWriter::BorrowedRuns borrowed;
    EXPECT_THROW(RawSerializer(4, 1 << 24)->SerializeBorrowing(Overlong(), frame, borrowed),
                 InvalidOperationException);
}

// Three calls: the first returns "ab" and keeps "cd", the second only adds "e", and the third
// completes "cde". The line feed right after it gives an empty package, not nothing. A carriage
// return is ordinary data and stays in the line.
TEST(LineNetPackageSerializer, SplitsOnLineFeedAndKeepsTheUnfinishedLine) {
    auto serializer = LineSerializer();
    Packages first = serializer->Deserialize(B("ab\ncd"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(RawData(first[0]), B("ab"));
    EXPECT_TRUE(serializer->Deserialize(B("e")).empty());
    Packages second = serializer->Deserialize(B("\n\nf\r\n"));
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(RawData(second[0]), B("cde"));
    EXPECT_TRUE(RawData(second[1]).empty());
    EXPECT_EQ(RawData(second[2]), B("f\r"));
}

TEST(LineNetPackageSerializer, SerializeAppendsOneLineFeedAndNothingElse) {
    EXPECT_EQ(LineSerializer()->Serialize(RawNetPackage(B("a\rb"))), B("a\rb\n"));
    EXPECT_EQ(LineSerializer()->Serialize(RawNetPackage{}), B("\n"));
}

// The line feed does not count towards the limit, so four letters and a line feed pass a limit of
// 4. The limit covers what was kept from earlier calls: "abc" is accepted, but "de" makes five and
// throws without waiting for the line end. A complete line that is too long is refused as well.
TEST(LineNetPackageSerializer, UnfinishedLineAboveTheLimitThrows) {
    auto serializer = LineSerializer(4);
    EXPECT_EQ(serializer->Deserialize(B("abcd\n")).size(), 1u);
    EXPECT_TRUE(serializer->Deserialize(B("abc")).empty());
    EXPECT_THROW(serializer->Deserialize(B("de")), FormatException);
    EXPECT_THROW(LineSerializer(4)->Deserialize(B("abcde\n")), FormatException);
}

}  // namespace
}  // namespace zelk::core
