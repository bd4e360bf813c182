/*
 * Checks that data is cut into hashed chunks at places its content decides, so that a local edit
 * leaves most chunks as they were. The index must be the same from memory and from disk, survive
 * its binary form and be refused when damaged, and its manifest entry is optional but checked.
 * NewBytes is the common measure: the bytes in chunks whose hash the older index lacks, which is
 * what an update has to fetch. It is applied to raw data, then to whole bundles cut at their
 * archive entries, and last to compressed entries, with one plain deflate stream as the contrast.
 */
#include "platform/assetpkg/delta/ChunkIndex.h"

#include "platform/assetpkg/PackageManifest.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <set>

#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/delta/ChunkableDeflate.h"
#include "platform/assetpkg/delta/PublishIndex.h"
#include "support/ScratchDir.h"
#include "testkit/ContentBytes.h"

namespace {

using assetpkg::delta::CdcParams;
using assetpkg::delta::ChunkableDeflate;
using assetpkg::delta::ChunkIndex;
using assetpkg::delta::ChunkIndexError;

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes on each run and
// platform. Random bytes also do not compress, which the bundle test relies on to have its entries
// stored as they are.
std::vector<uint8_t> RandomBytes(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

// Bytes of `after` in chunks whose hash `before` does not have.
int64_t NewBytes(const ChunkIndex& before, const ChunkIndex& after) {
    // Only hashes are kept, not offsets: a chunk that merely moved counts as known and costs
    // nothing.
    std::set<std::array<uint8_t, 32>> known;
    for (const auto& c : before.Chunks)
        known.insert(c.Sha256);
    int64_t bytes = 0;
    for (const auto& c : after.Chunks)
        bytes += known.count(c.Sha256) ? 0 : c.Length;
    return bytes;
}

TEST(ChunkIndex, ChunksCoverTheFileWithinTheSizeLimits) {
    const CdcParams p;
    const auto data = RandomBytes(3 << 20, 1);
    const ChunkIndex index = ChunkIndex::Of(data);
    // Keeps the test from passing on a file cut into a handful of chunks; 3 MiB should give about
    // 48.
    ASSERT_GT(index.Chunks.size(), 20u);
    int64_t at = 0;
    for (std::size_t i = 0; i < index.Chunks.size(); ++i) {
        const auto& c = index.Chunks[i];
        // Each offset must equal the sum of the lengths before it, so there is neither a gap nor
        // an overlap.
        EXPECT_EQ(c.Offset, at);
        EXPECT_LE(c.Length, p.MaxSize);
        // The last chunk ends where the file ends, so it may be shorter than the minimum.
        if (i + 1 < index.Chunks.size()) {
            EXPECT_GE(c.Length, p.MinSize);
        }
        at += c.Length;
    }
    EXPECT_EQ(at, static_cast<int64_t>(data.size()));
    // Normalised chunking keeps the mean near the average (random data, ~48 chunks).
    const double mean = static_cast<double>(data.size()) / static_cast<double>(index.Chunks.size());
    EXPECT_GT(mean, p.AvgSize * 0.6);
    EXPECT_LT(mean, p.AvgSize * 1.6);
}

TEST(ChunkIndex, AnEditChangesOnlyTheChunksNearIt) {
    const CdcParams p;
    const auto data = RandomBytes(4 << 20, 2);
    const ChunkIndex before = ChunkIndex::Of(data);
    struct Row {
        const char* name;
        std::size_t at;
        std::size_t insert;
        std::size_t remove;
    };
    // Each row drops `remove` bytes at `at` and puts `insert` new ones there. The prepended byte
    // shifts the whole file by one, which would change each block if blocks had a fixed size.
    for (const Row& row :
         {Row{"insert 100 bytes", 1 << 20, 100, 0}, Row{"remove 5000 bytes", 2 << 20, 0, 5000},
          Row{"replace 40 KiB", 3 << 20, 40 << 10, 40 << 10}, Row{"prepend a byte", 0, 1, 0}}) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> edited(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(row.at));
        // A seed other than the data's, so the replaced range really gets different bytes.
        const auto inserted = RandomBytes(row.insert, 99);
        edited.insert(edited.end(), inserted.begin(), inserted.end());
        edited.insert(edited.end(), data.begin() + static_cast<std::ptrdiff_t>(row.at + row.remove),
                      data.end());
        const ChunkIndex after = ChunkIndex::Of(edited);
        // The chunks before the edit stay; after it the cuts fall back in step within a
        // chunk or two: at most the edit plus two maximal chunks are new.
        for (const auto& c : after.Chunks) {
            // Only chunks that end a full maximal chunk before the edit are compared, as a later
            // one may have seen edited bytes. Up to there the cuts agree, so a chunk has the same
            // position in both lists; the position comes from c's address, so c must stay a
            // reference. With the edit at 0 no chunk qualifies.
            if (c.Offset + c.Length + p.MaxSize <= static_cast<int64_t>(row.at)) {
                const auto& old = before.Chunks[static_cast<std::size_t>(&c - after.Chunks.data())];
                EXPECT_EQ(old.Sha256, c.Sha256);
            }
        }
        EXPECT_LE(NewBytes(before, after), static_cast<int64_t>(row.insert + 2 * p.MaxSize));
        // An edit that costs nothing would mean that changed bytes were taken for known ones.
        EXPECT_GT(NewBytes(before, after), 0);
    }
}

TEST(ChunkIndex, AFileIsCutAsTheSameBytesInMemory) {
    zelk::core::test::ScratchDir dir;
    // Covers the empty file, one of 100 bytes, and a length 7 bytes past 1 MiB, which leaves a
    // short remainder for a reader that works in power-of-two blocks.
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{16 << 10},
                                   std::size_t{256 << 10}, std::size_t{(1 << 20) + 7}}) {
        SCOPED_TRACE(size);
        const auto data = RandomBytes(size, 3);
        const auto file = dir.Path() / "f";
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before OfFile reads them. Opening it also cuts off what the previous, shorter or longer,
        // round left.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        const ChunkIndex a = ChunkIndex::Of(data);
        const ChunkIndex b = ChunkIndex::OfFile(file);
        EXPECT_EQ(a.Serialize(), b.Serialize());
        EXPECT_EQ(b.FileSize, static_cast<int64_t>(size));
    }
}

TEST(ChunkIndex, RoundTripsThroughItsBinaryForm) {
    const auto data = RandomBytes(1 << 20, 4);
    const ChunkIndex index = ChunkIndex::Of(data);
    const std::string bytes = index.Serialize();
    // A 32-byte header, then 36 bytes per chunk: 4 for the length and 32 for the hash. Offsets
    // have no room there and have to follow from the lengths, so one wrong length would shift each
    // chunk after it.
    EXPECT_EQ(bytes.size(), 32 + 36 * index.Chunks.size());
    const ChunkIndex back = ChunkIndex::Parse(bytes, index.FileSize);
    ASSERT_EQ(back.Chunks.size(), index.Chunks.size());
    for (std::size_t i = 0; i < back.Chunks.size(); ++i) {
        EXPECT_EQ(back.Chunks[i].Offset, index.Chunks[i].Offset);
        EXPECT_EQ(back.Chunks[i].Length, index.Chunks[i].Length);
        EXPECT_EQ(back.Chunks[i].Sha256, index.Chunks[i].Sha256);
    }
    EXPECT_EQ(back.Params.AvgSize, index.Params.AvgSize);
}

TEST(ChunkIndex, RefusesAMalformedOrOversizedIndex) {
    const auto data = RandomBytes(300 << 10, 5);
    const ChunkIndex index = ChunkIndex::Of(data);
    const std::string good = index.Serialize();
    const int64_t size = index.FileSize;
    // Overwrites the length of one entry, low byte first, in a copy of the good index. Chunk 0 has
    // its length at byte 32, chunk 1 at byte 68.
    auto withLength = [&](std::size_t chunk, uint32_t length) {
        std::string s = good;
        for (int i = 0; i < 4; ++i)
            s[32 + 36 * chunk + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
        return s;
    };
    struct Row {
        const char* name;
        std::string bytes;
        int64_t expected;
    };
    // Each row breaks one rule and leaves the rest as it was. Changing the first length by 1 keeps
    // the layout intact, so only the sum of the lengths, now one off the file size, can give it
    // away.
    const std::vector<Row> rows = {
        {"empty", "", size},
        {"wrong magic", "ZELKCDC2" + good.substr(8), size},
        {"cut in the header", good.substr(0, 20), size},
        {"cut in an entry", good.substr(0, good.size() - 1), size},
        {"one entry too many", good + std::string(36, '\1'), size},
        {"another file's size", good, size + 1},
        {"a chunk of length 0", withLength(0, 0), size},
        {"a chunk over the limit", withLength(0, ChunkIndex::kMaxChunkBytes + 1), size},
        {"chunks short of the file", withLength(0, index.Chunks[0].Length - 1), size},
        {"chunks past the file", withLength(0, index.Chunks[0].Length + 1), size},
        {"oversized", good + std::string(ChunkIndex::kMaxIndexBytes, '\0'), size},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(ChunkIndex::Parse(row.bytes, row.expected), ChunkIndexError);
    }
    // The undamaged index still parses, so the refusals above come from the damage and not from
    // the base they share.
    EXPECT_NO_THROW(ChunkIndex::Parse(good, size));
}

}  // namespace

namespace {

TEST(ChunkIndexInManifest, IsOptionalRoundTripsAndIsChecked) {
    const std::string hash(64, 'a');
    // The text stops inside the bundle object, so a chunkIndex member with its leading comma fits
    // between head and tail; without one the two still join into a valid manifest.
    const std::string head =
        R"({"package":"P","version":"v1","sequence":1,"bundles":[{"name":"b.bundle","size":5,"sha256":")" +
        hash + R"(","encrypted":false)";
    const std::string tail = R"(}],"assets":[]})";
    const auto plain = assetpkg::PackageManifest::Parse(head + tail);
    EXPECT_FALSE(plain.Bundles[0].ChunkIndex.has_value());
    // A bundle without an index has no such key in its JSON at all, not even a null.
    EXPECT_EQ(plain.ToJson().find("chunkIndex"), std::string::npos);

    const auto with = assetpkg::PackageManifest::Parse(
        head + R"(,"chunkIndex":{"file":"b.bundle.chunks","sha256":")" + hash + R"(","size":68})" + tail);
    ASSERT_TRUE(with.Bundles[0].ChunkIndex.has_value());
    EXPECT_EQ(with.Bundles[0].ChunkIndex->FileName, "b.bundle.chunks");
    EXPECT_EQ(with.Bundles[0].ChunkIndex->Size, 68);
    // Compares two outputs of ToJson rather than output and input, since the layout of the input
    // text need not be kept.
    EXPECT_EQ(assetpkg::PackageManifest::Parse(with.ToJson()).ToJson(), with.ToJson());

    // In turn: a file name that leaves the folder, a hash of 2 digits instead of 64, a negative
    // size, and a string where an object belongs.
    for (const std::string& bad :
         std::vector<std::string>{R"(,"chunkIndex":{"file":"../x","sha256":")" + hash + R"(","size":68})",
                                  R"(,"chunkIndex":{"file":"x","sha256":"00","size":68})",
                                  R"(,"chunkIndex":{"file":"x","sha256":")" + hash + R"(","size":-1})",
                                  std::string(R"(,"chunkIndex":"x")")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(assetpkg::PackageManifest::Parse(head + bad + tail), assetpkg::ManifestError);
    }
}

// A bundle's index is cut where each archive entry starts: a changed entry costs its own
// bytes and the archive's directory, not the neighbouring entries' chunks it would share a
// chunk with if cut by content alone. Also behind an encrypted bundle's prefix.
TEST(ChunkIndex, ABundleIsCutAtItsEntriesSoAChangedEntryCostsItsOwnBytes) {
    zelk::core::test::ScratchDir dir;
    std::vector<std::pair<std::string, std::filesystem::path>> entries;
    for (int i = 0; i < 12; ++i) {
        const auto file = dir.Path() / ("e" + std::to_string(i));
        // Lengths and seeds differ per entry, so no two entries share a chunk that would hide a
        // cost. Entry 5 has 139,595 bytes.
        const auto bytes = RandomBytes(100'000 + 7'919 * i, 20 + i);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        entries.emplace_back("Assets/GameRes/e" + std::to_string(i), file);
    }
    for (const std::size_t prefix : {0, 18}) {
        SCOPED_TRACE(prefix);
        const std::vector<uint8_t> head(prefix, 7);
        assetpkg::WriteBundle(dir.Path() / "before.bundle", head, entries);
        // Entry 5 gets other bytes of the same length, so the entries behind it keep their offsets
        // and differ in nothing.
        const auto changed = RandomBytes(100'000 + 7'919 * 5, 99);
        std::ofstream(entries[5].second, std::ios::binary)
            .write(reinterpret_cast<const char*>(changed.data()),
                   static_cast<std::streamsize>(changed.size()));
        assetpkg::WriteBundle(dir.Path() / "after.bundle", head, entries);
        const auto starts = assetpkg::delta::ArchiveEntryStarts(dir.Path() / "after.bundle");
        ASSERT_EQ(starts.size(), entries.size() + 1);  // and the directory
        EXPECT_EQ(starts.front(), static_cast<int64_t>(prefix));
        // Goes through the serialised index and parses it against the real file size, so the bytes
        // meant for publishing are what gets measured.
        const auto index = [](const std::filesystem::path& f) {
            return ChunkIndex::Parse(assetpkg::delta::ChunkIndexOf(f, "b").Bytes,
                                     static_cast<int64_t>(std::filesystem::file_size(f)));
        };
        const auto after = index(dir.Path() / "after.bundle");
        std::set<int64_t> cuts;
        for (const auto& c : after.Chunks)
            cuts.insert(c.Offset);
        for (const int64_t s : starts)  // but the archive's own start behind the prefix
            EXPECT_TRUE(s < 4096 || cuts.count(s)) << s;
        // The entry (stored: random bytes), its header, and the directory of 12 entries.
        const auto entryBytes = static_cast<int64_t>(changed.size() + 30 + entries[5].first.size());
        // From the start of the directory to the end of the file. The directory records each
        // entry's checksum, so it changes whenever an entry does.
        const int64_t directory =
            static_cast<int64_t>(std::filesystem::file_size(dir.Path() / "after.bundle")) - starts.back();
        const int64_t fetched = NewBytes(index(dir.Path() / "before.bundle"), after);
        // For entry 5 the floor is 139,595 bytes of data, 30 of fixed ZIP header and 17 of name,
        // 139,642 in all. The ceiling adds only the directory; a chunk reaching into a
        // neighbouring entry would go over it.
        EXPECT_GE(fetched, entryBytes);
        EXPECT_LE(fetched, entryBytes + directory);
        // Puts back the original bytes of entry 5 (seed 20 + 5), so the round with the other
        // prefix starts from the same entries.
        std::ofstream(entries[5].second, std::ios::binary)
            .write(reinterpret_cast<const char*>(RandomBytes(100'000 + 7'919 * 5, 25).data()),
                   100'000 + 7'919 * 5);
    }
}

// The packer's compression of bundle entries (ChunkableDeflate.h).

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<uint8_t> Inflate(const std::string& deflated, std::size_t size) {
    // One byte more than expected, so a stream that inflates to too much yields a longer result
    // and fails the comparison instead of being cut to fit.
    std::vector<uint8_t> out(size + 1);
    z_stream z{};
    // Negative window bits select raw deflate without the zlib header and trailer, the form ZIP
    // entries use.
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// The compressed bytes of `after` in chunks `before` does not have.
int64_t NewCompressedBytes(const std::string& before, const std::string& after) {
    return NewBytes(ChunkIndex::Of({reinterpret_cast<const uint8_t*>(before.data()), before.size()}),
                    ChunkIndex::Of({reinterpret_cast<const uint8_t*>(after.data()), after.size()}));
}

std::string PlainDeflate(const std::vector<uint8_t>& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Asked for after deflateInit2, as the bound depends on its settings. With that much room a
    // single Z_FINISH call completes the stream.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(ChunkableDeflate, InflatesBackWithItsCrcAndStoresWhatDoesNotCompress) {
    std::mt19937 rng(4);
    for (const auto kind : {zelk::test::ContentKind::Text, zelk::test::ContentKind::Code}) {
        const auto data = Bytes(zelk::test::ContentBytes(rng, 3 << 20, kind));
        const auto d = ChunkableDeflate(data);
        ASSERT_TRUE(d);
        EXPECT_LT(d->Bytes.size(), data.size() * 3 / 4);
        // At most a few percent larger than one plain stream (6 % on this repetitive text).
        EXPECT_LT(d->Bytes.size(), PlainDeflate(data).size() * 108 / 100) << PlainDeflate(data).size();
        EXPECT_TRUE(Inflate(d->Bytes, data.size()) == data);
        // The checksum is over the uncompressed bytes, as a ZIP entry records it.
        EXPECT_EQ(d->Crc32, crc32_z(0, data.data(), data.size()));
    }
    // No result means that compressing does not pay and the entry is to be stored as it is; empty
    // input is answered the same way.
    EXPECT_FALSE(
        ChunkableDeflate(Bytes(zelk::test::ContentBytes(rng, 1 << 20, zelk::test::ContentKind::Random))));
    EXPECT_FALSE(ChunkableDeflate({}));
    const auto one = ChunkableDeflate(Bytes(std::string(1000, 'a')));
    ASSERT_TRUE(one);
    EXPECT_TRUE(Inflate(one->Bytes, 1000) == Bytes(std::string(1000, 'a')));
}

// A rebuilt code module (three regions of it changed): the compressed entry shares all but
// a few chunks with its previous version, where one plain deflate stream differs from the
// first change to its end.
TEST(ChunkableDeflate, AnEditChangesOnlyTheCompressedChunksNearIt) {
    std::mt19937 rng(9);
    const auto before = Bytes(zelk::test::ContentBytes(rng, 4 << 20, zelk::test::ContentKind::Code));
    auto after = before;
    // Each edit overwrites 3000 bytes in place, so the length stays the same. In 4 MiB the first
    // lands at byte 838,860, and the last ends well before the end.
    for (const double at : {0.2, 0.5, 0.8}) {
        const auto edit = zelk::test::ContentBytes(rng, 3000, zelk::test::ContentKind::Code);
        std::copy(edit.begin(), edit.end(), after.begin() + static_cast<std::ptrdiff_t>(at * after.size()));
    }
    const auto a = ChunkableDeflate(before);
    const auto b = ChunkableDeflate(after);
    ASSERT_TRUE(a && b);
    const int64_t changed = NewCompressedBytes(a->Bytes, b->Bytes);
    EXPECT_GT(changed, 0);
    // The product is taken before the shift: 768 << 10 is 786,432 bytes, or 256 KiB for each of
    // the three edits.
    EXPECT_LT(changed, 3 * 256 << 10) << "of " << b->Bytes.size();
    // The contrast: with one plain stream, the bytes from the first edit at 20 % onwards differ,
    // so well over half has to be fetched again.
    EXPECT_GT(NewCompressedBytes(PlainDeflate(before), PlainDeflate(after)),
              static_cast<int64_t>(b->Bytes.size() / 2));
}

}  // namespace
