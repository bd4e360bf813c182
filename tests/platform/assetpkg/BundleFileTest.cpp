// Bundle entries whose headers lie: a size claim far beyond the data (4 GiB, Zip64 claims
// no memory or vector can hold) must be a failed read of that asset, never an allocation
// of the claim or an exception; a stored entry with one changed byte fails its CRC-32.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assetpkg/BundleFile.h"
#include "support/CraftedZip.h"
#include "support/ScratchDir.h"
#include "support/assetpkg/PackageFixture.h"

namespace {

using namespace assetpkg;
using zelk::core::test::ScratchDir;

constexpr const char* kEntry = "Assets/GameRes/a";

class BundleFileEntries : public ::testing::Test {
protected:
    BundleFileEntries() {
        zelk::test::WriteFile(dir.Path() / "a.txt", content);
        WriteBundle(dir.Path() / "honest.bundle", {}, {{kEntry, dir.Path() / "a.txt"}});
        const std::string honest = zelk::test::ReadFile(dir.Path() / "honest.bundle");
        deflated = zelk::test::FirstEntryOf({honest.begin(), honest.end()});
        stored = deflated;
        stored.method = 0;
        stored.data.assign(content.begin(), content.end());
    }

    /// Writes `zip` as a bundle file and reads kEntry from it under `limit`.
    EntryBytes ReadCrafted(const std::vector<uint8_t>& zip, uint64_t limit = BundleFile::kMaxEntryBytes) {
        const auto file = dir.Path() / "crafted.bundle";
        zelk::test::WriteFile(file, std::string(zip.begin(), zip.end()));
        std::string error;
        const auto bundle = BundleFile::Open(file, 0, &error);
        if (!bundle) {
            ADD_FAILURE() << "the crafted bundle does not open: " << error;
            return {};
        }
        return bundle->Read(kEntry, limit);
    }

    ScratchDir dir;
    const std::string content = std::string(1000, 'a');
    zelk::test::ZipEntryParts deflated;  // the honest entry, as WriteBundle stores it
    zelk::test::ZipEntryParts stored;    // the same content, stored
};

TEST_F(BundleFileEntries, TheCraftedArchivesReadBackWhenTheyTellTheTruth) {
    for (const auto* entry : {&deflated, &stored}) {
        for (bool zip64 : {false, true}) {
            SCOPED_TRACE(std::to_string(entry->method) + (zip64 ? " zip64" : ""));
            zelk::test::ZipEntryParts parts = *entry;
            parts.zip64 = zip64;
            const EntryBytes read = ReadCrafted(zelk::test::CraftedZip(parts));
            ASSERT_TRUE(read.Bytes) << read.Error;
            EXPECT_EQ(std::string(read.Bytes->begin(), read.Bytes->end()), content);
            EXPECT_EQ(read.Kind, FailureKind::None);
        }
    }
}

TEST_F(BundleFileEntries, AnEntryThatLiesIsABadBundleNamingTheAsset) {
    struct Row {
        const char* name;
        bool deflate;
        uint64_t claimed;
        bool zip64;
        bool flipByte;     // one byte of the stored data changed, the CRC kept
        const char* says;  // a part of the error
    };
    const Row rows[] = {
        {"claims 4 GiB", true, 0xFFFFFFF0u, false, false, "more than the limit"},
        {"Zip64 claims 2^62", true, 1ull << 62, true, false, "more than the limit"},
        {"Zip64 claims 2^63 + 5", true, (1ull << 63) + 5, true, false, "more than the limit"},
        {"Zip64 claims the largest size", true, UINT64_MAX, true, false, "more than the limit"},
        {"claims more than it holds", true, 1001, false, false, "fewer bytes"},
        {"claims less than it holds", true, 999, false, false, "more bytes"},
        {"claims nothing", true, 0, false, false, "more bytes"},
        {"stored, claims more than it holds", false, 1001, false, false, ""},
        {"stored, one byte changed", false, 1000, false, true, "CRC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zelk::test::ZipEntryParts parts = row.deflate ? deflated : stored;
        parts.claimedSize = row.claimed;
        parts.zip64 = row.zip64;
        if (row.flipByte)
            parts.data[500] ^= 0x01;
        const std::vector<uint8_t> zip = zelk::test::CraftedZip(parts);
        if (!row.zip64 && row.deflate) {
            EXPECT_LE(zip.size(), 150u);  // a tiny bundle
        }
        const EntryBytes read = ReadCrafted(zip);
        EXPECT_FALSE(read.Bytes);
        EXPECT_EQ(read.Kind, FailureKind::BadBundle);
        EXPECT_NE(read.Error.find(kEntry), std::string::npos) << read.Error;
        EXPECT_NE(read.Error.find(row.says), std::string::npos) << read.Error;
    }
}

TEST_F(BundleFileEntries, TheCallersLimitBoundsTheEntry) {
    const std::vector<uint8_t> zip = zelk::test::CraftedZip(deflated);
    EXPECT_TRUE(ReadCrafted(zip, 1000).Bytes);
    const EntryBytes over = ReadCrafted(zip, 999);
    EXPECT_FALSE(over.Bytes);
    EXPECT_EQ(over.Kind, FailureKind::BadBundle);
    // A small claim does not let a larger entry through under the limit either.
    zelk::test::ZipEntryParts small = deflated;
    small.claimedSize = 10;
    EXPECT_EQ(ReadCrafted(zelk::test::CraftedZip(small), 100).Kind, FailureKind::BadBundle);
}

}  // namespace
