// Archives whose headers lie about the entry's size: the decompressor must not trust the
// claim (no allocation of what the header says, no bad_alloc or length_error escaping);
// output grows with the data really inflated, under a limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/CraftedZip.h"
#include "support/ThrownType.h"
#include "zelk/client/core/log/LogService.h"

namespace zelk::client {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

/// A one-entry DEFLATE archive of `content` whose local and central headers both claim
/// `claimedSize` uncompressed bytes; with `zip64` the 32-bit size fields are 0xFFFFFFFF
/// and the sizes are in a Zip64 extra field. The CRC is the real one.
std::vector<uint8_t> LyingArchive(const std::string& content, uint64_t claimedSize, bool zip64) {
    zelk::test::ZipEntryParts entry =
        zelk::test::FirstEntryOf(LogService::CompressByteArray(Bytes(content), "e"));
    entry.claimedSize = claimedSize;
    entry.zip64 = zip64;
    return zelk::test::CraftedZip(entry);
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
