/*
 * Checks how answers to HTTP range requests are read and how the ranges to ask for are chosen. The
 * multipart test builds bodies as text from a known 1000-byte file: first one that matches the
 * request, then variants that depart from it and must throw RangeAnswerError. The header checks
 * work on fixed strings. The plan test goes from a target's chunk list and one local source to
 * copies, missing chunks and finally joined byte ranges.
 */
#include "platform/assetpkg/delta/RangeAnswer.h"

#include <gtest/gtest.h>

#include "platform/assetpkg/delta/DeltaPlan.h"

namespace {

using assetpkg::delta::ByteRange;
using assetpkg::delta::RangeAnswerError;

// The letters repeat with period 26, so a part taken one byte off, such as from 101 instead of
// 100, has different content.
std::string FileBytes() {
    std::string s;
    for (int i = 0; i < 1000; ++i)
        s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// Both ends of a ByteRange are included: {0, 9} has length 10 and gives "bytes 0-9/1000" followed
// by ten bytes. The leading line break belongs to the delimiter, so parts can be joined directly.
// `total` changes the stated size but not the data.
std::string Part(const std::string& file, ByteRange r, int64_t total = 1000) {
    return "\r\n--B0UND\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " +
           std::to_string(r.First) + "-" + std::to_string(r.Last) + "/" + std::to_string(total) + "\r\n\r\n" +
           file.substr(static_cast<std::size_t>(r.First), static_cast<std::size_t>(r.Length()));
}

TEST(RangeAnswer, AMultipartAnswerMustBeExactlyTheRangesAsked) {
    const std::string file = FileBytes();
    const std::vector<ByteRange> asked = {{0, 9}, {100, 199}, {990, 999}};
    const std::string end = "\r\n--B0UND--\r\n";
    const std::string good = Part(file, asked[0]) + Part(file, asked[1]) + Part(file, asked[2]) + end;

    const auto parts = assetpkg::delta::ParseMultipartRanges(good, "B0UND", asked, 1000);
    ASSERT_EQ(parts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(parts[i], file.substr(static_cast<std::size_t>(asked[i].First),
                                        static_cast<std::size_t>(asked[i].Length())));

    struct Row {
        const char* name;
        std::string body;
    };
    // "A part cut short" keeps 150 characters: 88 of delimiter and headers, then 62 of the 100
    // data bytes. "Another boundary" replaces the first nine characters, so the later delimiters
    // still read B0UND. "A part without its range" carries the right bytes, so the missing header
    // alone must get it refused.
    const std::vector<Row> rows = {
        {"an extra part",
         Part(file, asked[0]) + Part(file, asked[1]) + Part(file, asked[2]) + Part(file, {5, 6}) + end},
        {"a missing part", Part(file, asked[0]) + Part(file, asked[1]) + end},
        {"parts in another order", Part(file, asked[1]) + Part(file, asked[0]) + Part(file, asked[2]) + end},
        {"a part from the wrong offset",
         Part(file, asked[0]) + Part(file, {101, 200}) + Part(file, asked[2]) + end},
        {"two ranges merged into one", Part(file, {0, 199}) + Part(file, asked[2]) + end},
        {"another file's size",
         Part(file, asked[0], 999) + Part(file, asked[1]) + Part(file, asked[2]) + end},
        {"a part cut short",
         Part(file, asked[0]) + Part(file, asked[1]).substr(0, 150) + Part(file, asked[2]) + end},
        {"a part with extra bytes",
         Part(file, asked[0]) + Part(file, asked[1]) + "xx" + Part(file, asked[2]) + end},
        {"no closing delimiter", Part(file, asked[0]) + Part(file, asked[1]) + Part(file, asked[2])},
        {"bytes after the end", good + "more"},
        {"another boundary", "\r\n--OTHER" + good.substr(9)},
        {"a part without its range", Part(file, asked[0]) + "\r\n--B0UND\r\nContent-Type: x\r\n\r\n" +
                                         file.substr(100, 100) + Part(file, asked[2]) + end},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(assetpkg::delta::ParseMultipartRanges(row.body, "B0UND", asked, 1000), RangeAnswerError);
    }
}

TEST(RangeAnswer, OneRangeAndTheMultipartTypeAreCheckedExactly) {
    EXPECT_NO_THROW(assetpkg::delta::CheckContentRange("bytes 100-199/1000", {100, 199}, 1000));
    for (const char* bad :
         {"bytes 101-199/1000", "bytes 100-200/1000", "bytes 100-199/1001", "bytes */1000", "bytes 100-199/*",
          "items 100-199/1000", "bytes 100-199", "bytes -199/1000", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(assetpkg::delta::CheckContentRange(bad, {100, 199}, 1000), RangeAnswerError);
    }
    EXPECT_EQ(assetpkg::delta::MultipartBoundary("multipart/byteranges; boundary=00000000001"),
              "00000000001");
    // The media type matches in any letter case, other parameters are skipped, and the quotes are
    // removed while the space inside them stays.
    EXPECT_EQ(assetpkg::delta::MultipartBoundary("Multipart/ByteRanges; charset=x; boundary=\"a b\""), "a b");
    EXPECT_FALSE(assetpkg::delta::MultipartBoundary("application/octet-stream").has_value());
    EXPECT_FALSE(assetpkg::delta::MultipartBoundary("multipart/byteranges").has_value());
    EXPECT_FALSE(assetpkg::delta::MultipartBoundary("multipart/mixed; boundary=x").has_value());
    const std::vector<ByteRange> two = {{0, 9}, {20, 29}};
    EXPECT_EQ(assetpkg::delta::RangeHeaderValue(two), "bytes=0-9,20-29");
}

TEST(DeltaPlan, ChunksFoundLocallyAreCopiedAndNeighboursAmongTheRestJoined) {
    using assetpkg::delta::Chunk;
    using assetpkg::delta::ChunkIndex;
    auto chunk = [](int64_t offset, uint32_t length, uint8_t tag) {
        Chunk c;
        c.Offset = offset;
        c.Length = length;
        c.Sha256.fill(tag);
        return c;
    };
    ChunkIndex target;
    target.FileSize = 600;
    target.Chunks = {chunk(0, 100, 1),   chunk(100, 100, 2), chunk(200, 100, 3),
                     chunk(300, 100, 4), chunk(400, 100, 5), chunk(500, 100, 6)};
    ChunkIndex old;
    old.FileSize = 350;
    // Chunk 2 moved to another offset; a chunk with tag 5 but another length does not count.
    old.Chunks = {chunk(0, 100, 1), chunk(100, 100, 9), chunk(200, 100, 2), chunk(300, 50, 5)};
    const std::vector<assetpkg::delta::LocalSource> sources = {{"old", old}};
    // A chunk is found locally when hash and length both match. Tags 1 and 2 are in "old", the
    // second at offset 200, so chunks 0 and 1 are copied. Chunks 2 to 5 stay missing: 4 * 100 =
    // 400 bytes, which touch and become the single range 200-599.
    const auto plan = assetpkg::delta::PlanDelta(target, sources);
    ASSERT_EQ(plan.Copies.size(), 2u);
    EXPECT_EQ(plan.Copies[0].Chunk, 0u);
    EXPECT_EQ(plan.Copies[1].Chunk, 1u);
    EXPECT_EQ(plan.Copies[1].SourceOffset, 200);
    EXPECT_EQ(plan.MissingBytes, 400);
    const auto ranges = assetpkg::delta::MissingRanges(target, plan.Missing);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], (ByteRange{200, 599}));
    // Chunks 2 and 3 are neighbours and join to 200-399, while 0 and 5 stay separate because
    // chunks 1 and 4 lie between.
    const std::vector<std::size_t> gaps = {0, 2, 3, 5};
    EXPECT_EQ(assetpkg::delta::MissingRanges(target, gaps),
              (std::vector<ByteRange>{{0, 99}, {200, 399}, {500, 599}}));
}

}  // namespace
