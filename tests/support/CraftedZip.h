// ZIP archives of one entry written byte by byte, so that a test can make the headers lie
// (a size claim, a CRC) about an entry whose data is real. Take the real data from an
// honest archive of the layer under test (`FirstEntryOf`), change what the test needs, and
// write it again (`CraftedZip`).
//
//   zelk::test::ZipEntryParts entry = zelk::test::FirstEntryOf(honestArchive);
//   entry.claimedSize = 0xFFFFFFF0;
//   std::vector<uint8_t> lying = zelk::test::CraftedZip(entry);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

/// One entry as an archive stores it.
struct ZipEntryParts {
    std::string name;           ///< The entry's name.
    uint16_t method = 0;        ///< 0 stored, 8 DEFLATE.
    std::vector<uint8_t> data;  ///< The bytes as stored (compressed for DEFLATE).
    uint32_t crc = 0;           ///< The CRC-32 both headers claim.
    uint64_t claimedSize = 0;   ///< The uncompressed size both headers claim.
    bool zip64 = false;         ///< Sizes in a Zip64 extra field (32-bit fields 0xFFFFFFFF).
};

namespace detail {
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
           (static_cast<uint32_t>(b.at(at + 3)) << 24);
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace detail

/// The first entry of `zip`, read from its local header (an archive without a data
/// descriptor, as libzip writes them).
inline ZipEntryParts FirstEntryOf(const std::vector<uint8_t>& zip) {
    using detail::Le16;
    using detail::Le32;
    ZipEntryParts parts;
    parts.method = Le16(zip, 8);
    parts.crc = Le32(zip, 14);
    const uint32_t compressed = Le32(zip, 18);
    parts.claimedSize = Le32(zip, 22);
    const size_t nameLength = Le16(zip, 26);
    parts.name.assign(zip.begin() + 30, zip.begin() + 30 + static_cast<ptrdiff_t>(nameLength));
    const size_t data = 30 + nameLength + Le16(zip, 28);
    parts.data.assign(zip.begin() + static_cast<ptrdiff_t>(data),
                      zip.begin() + static_cast<ptrdiff_t>(data + compressed));
    return parts;
}

/// A one-entry archive of `entry`, local header, central directory and end record.
inline std::vector<uint8_t> CraftedZip(const ZipEntryParts& entry) {
    using detail::Put;
    std::vector<uint8_t> extra;
    if (entry.zip64) {
        Put(extra, 0x0001, 2);
        Put(extra, 16, 2);
        Put(extra, entry.claimedSize, 8);
        Put(extra, entry.data.size(), 8);
    }
    const auto common = [&](std::vector<uint8_t>& w) {
        Put(w, entry.zip64 ? 45 : 20, 2);  // version needed
        Put(w, 0, 2);                      // flags
        Put(w, entry.method, 2);
        Put(w, 0, 2);     // time
        Put(w, 0x21, 2);  // date: 1980-01-01
        Put(w, entry.crc, 4);
        Put(w, entry.zip64 ? 0xFFFFFFFFu : entry.data.size(), 4);
        Put(w, entry.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(entry.claimedSize), 4);
        Put(w, entry.name.size(), 2);
        Put(w, extra.size(), 2);
    };
    const auto append = [](std::vector<uint8_t>& w, const auto& more) {
        w.insert(w.end(), more.begin(), more.end());
    };
    std::vector<uint8_t> zip;
    Put(zip, 0x04034b50, 4);
    common(zip);
    append(zip, entry.name);
    append(zip, extra);
    append(zip, entry.data);

    const size_t directory = zip.size();
    Put(zip, 0x02014b50, 4);
    Put(zip, 20, 2);  // made by
    common(zip);
    Put(zip, 0, 2);  // comment length
    Put(zip, 0, 2);  // disk
    Put(zip, 0, 2);  // internal attributes
    Put(zip, 0, 4);  // external attributes
    Put(zip, 0, 4);  // local header offset
    append(zip, entry.name);
    append(zip, extra);
    const size_t directorySize = zip.size() - directory;

    Put(zip, 0x06054b50, 4);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, 1, 2);
    Put(zip, 1, 2);
    Put(zip, directorySize, 4);
    Put(zip, directory, 4);
    Put(zip, 0, 2);
    return zip;
}

}  // namespace zelk::test
