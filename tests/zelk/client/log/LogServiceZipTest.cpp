// Archives whose headers lie about the entry's size: the decompressor must not trust the
// claim (no allocation of what the header says, no bad_alloc or length_error escaping);
// output grows with the data really inflated, under a limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ThrownType.h"
#include "zelk/client/core/log/LogService.h"

namespace zelk::client {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Read16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

class ZipWriter {
public:
    std::vector<uint8_t> bytes;
    void U16(uint32_t v) {
        for (int i = 0; i < 2; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

/// A one-entry DEFLATE archive of `content` whose local and central headers both claim
/// `claimedSize` uncompressed bytes; with `zip64` the 32-bit size fields are 0xFFFFFFFF
/// and the sizes are in a Zip64 extra field. The CRC is the real one.
std::vector<uint8_t> LyingArchive(const std::string& content, uint64_t claimedSize, bool zip64) {
    // The real deflate stream and CRC, taken from an honest archive.
    const std::vector<uint8_t> honest = LogService::CompressByteArray(Bytes(content), "e");
    const uint32_t crc = Read32(honest, 14);
    const uint32_t compressed = Read32(honest, 18);
    const size_t data = 30u + Read16(honest, 26) + Read16(honest, 28);
    const std::vector<uint8_t> deflated(honest.begin() + static_cast<ptrdiff_t>(data),
                                        honest.begin() + static_cast<ptrdiff_t>(data + compressed));

    ZipWriter extra;
    if (zip64) {
        extra.U16(0x0001);
        extra.U16(16);
        extra.U64(claimedSize);
        extra.U64(compressed);
    }
    const uint32_t size32 = zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(claimedSize);
    const uint32_t compressed32 = zip64 ? 0xFFFFFFFFu : compressed;
    const uint16_t version = zip64 ? 45 : 20;
    const auto common = [&](ZipWriter& w) {
        w.U16(version);
        w.U16(0);     // flags
        w.U16(8);     // DEFLATE
        w.U16(0);     // time
        w.U16(0x21);  // date: 1980-01-01
        w.U32(crc);
        w.U32(compressed32);
        w.U32(size32);
        w.U16(1);  // name length
        w.U16(static_cast<uint32_t>(extra.bytes.size()));
    };
    ZipWriter zip;
    zip.U32(0x04034b50);
    common(zip);
    zip.bytes.push_back('e');
    zip.Append(extra.bytes);
    zip.Append(deflated);

    const auto directory = static_cast<uint32_t>(zip.bytes.size());
    zip.U32(0x02014b50);
    zip.U16(20);  // made by
    common(zip);
    zip.U16(0);  // comment length
    zip.U16(0);  // disk
    zip.U16(0);  // internal attributes
    zip.U32(0);  // external attributes
    zip.U32(0);  // local header offset
    zip.bytes.push_back('e');
    zip.Append(extra.bytes);
    const auto directorySize = static_cast<uint32_t>(zip.bytes.size() - directory);

    zip.U32(0x06054b50);
    zip.U16(0);
    zip.U16(0);
    zip.U16(1);
    zip.U16(1);
    zip.U32(directorySize);
    zip.U32(directory);
    zip.U16(0);
    return zip.bytes;
}

TEST(LogServiceZipLimits, TheBuilderMakesAReadableArchiveWhenItTellsTheTruth) {
    const std::string content(1000, 'a');
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64);
        EXPECT_EQ(LogService::DecompressByteArray(LyingArchive(content, content.size(), zip64)),
                  Bytes(content));
    }
}

TEST(LogServiceZipLimits, ALyingSizeIsAFormatErrorWithoutAllocatingTheClaim) {
    const std::string content(1000, 'a');
    struct Row {
        const char* name;
        uint64_t claimed;
        bool zip64;
    };
    const Row rows[] = {
        {"claims 4 GiB", 0xFFFFFFF0u, false},
        {"Zip64 claims 8 GiB", 8ull << 30, true},
        {"Zip64 claims more than memory can hold", 1ull << 62, true},
        {"Zip64 claims more than a vector can hold", ~0ull - 1, true},
        {"claims more than it holds", 1001, false},
        {"claims less than it holds", 999, false},
        {"claims nothing", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> zip = LyingArchive(content, row.claimed, row.zip64);
        if (!row.zip64) {
            EXPECT_LE(zip.size(), 150u);  // a tiny archive
        }
        EXPECT_EQ(core::test::ThrownType([&] { (void)LogService::DecompressByteArray(zip); }),
                  "FormatException");
    }
}

TEST(LogServiceZipLimits, AnEntryOverTheLimitIsAFormatError) {
    const std::string content(5000, 'b');
    const std::vector<uint8_t> zip = LogService::CompressByteArray(Bytes(content));
    EXPECT_EQ(LogService::DecompressByteArray(zip, 5000), Bytes(content));
    EXPECT_EQ(core::test::ThrownType([&] { (void)LogService::DecompressByteArray(zip, 4999); }),
              "FormatException");
    // Without a limit the claim still only bounds the reading: 4 GiB claimed, 5000 real.
    EXPECT_EQ(core::test::ThrownType([&] {
                  (void)LogService::DecompressByteArray(LyingArchive(content, 0xFFFFFFF0u, false),
                                                        UINT64_MAX);
              }),
              "FormatException");
    // A small claim does not let a large entry through either.
    const std::vector<uint8_t> lying = LyingArchive(content, 10, false);
    EXPECT_EQ(core::test::ThrownType([&] { (void)LogService::DecompressByteArray(lying, 100); }),
              "FormatException");
}

}  // namespace
}  // namespace zelk::client
