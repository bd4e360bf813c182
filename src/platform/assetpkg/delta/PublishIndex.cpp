/*
 * Builds the chunk index of a bundle together with the manifest entry that describes it. The
 * bundle's ZIP directory is read from the end of the file backwards to learn where its entries
 * start; those offsets go to the chunker as cuts, and the serialized result is hashed and
 * measured. An archive that cannot be read this way yields no offsets, which is not an error.
 */
#include "platform/assetpkg/delta/PublishIndex.h"

#include <algorithm>
#include <fstream>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/delta/ChunkIndex.h"

namespace assetpkg::delta {
namespace {

// Reads `width` bytes as a little-endian number. There is no bounds check, so callers first make
// sure that `at + width` lies inside `bytes`.
uint64_t Le(const std::string& bytes, std::size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)])) << (8 * i);
    return v;
}

}  // namespace

std::vector<int64_t> ArchiveEntryStarts(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<int64_t>(in.tellg());
    // A file that did not open fails here too. The minimum of 22 also keeps `tail.size() - 22`
    // below from wrapping.
    if (!in || size < 22)
        return {};
    // The end record (22 bytes and a comment of at most 64 KiB) is the last one in the file.
    const int64_t tailStart = std::max<int64_t>(0, size - (22 + 0xffff));
    std::string tail(static_cast<std::size_t>(size - tailStart), '\0');
    in.seekg(tailStart);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!in)
        return {};
    std::size_t end = std::string::npos;
    // Searches backwards from the last place a 22-byte record fits: with a tail of 100 bytes the
    // first `at` tried is 78. The record's comment length must reach exactly to the end of the
    // tail, so signature bytes that merely occur in other data are passed over.
    for (std::size_t at = tail.size() - 22 + 1; at-- > 0;) {
        if (Le(tail, at, 4) == 0x06054b50 && at + 22 + Le(tail, at + 20, 2) == tail.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos)
        return {};
    const uint64_t count = Le(tail, end + 10, 2);
    const uint64_t directorySize = Le(tail, end + 12, 4);
    const uint64_t directoryOffset = Le(tail, end + 16, 4);
    const int64_t endAt = tailStart + static_cast<int64_t>(end);
    // Zip64 archives (their values in another record) are cut by content alone.
    if (count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff ||
        static_cast<int64_t>(directoryOffset + directorySize) > endAt)
        return {};
    // The archive may follow a prefix (encrypted bundles): offsets count from its start.
    const int64_t prefix = endAt - static_cast<int64_t>(directoryOffset + directorySize);
    // The directory ends where the end record begins, which gives the prefix: an end record at
    // 1000 with a directory offset of 700 and size of 200 means 100 bytes precede the archive.
    std::string directory(directorySize, '\0');
    in.seekg(prefix + static_cast<int64_t>(directoryOffset));
    in.read(directory.data(), static_cast<std::streamsize>(directory.size()));
    if (!in)
        return {};
    std::vector<int64_t> starts;
    std::size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // The 46 fixed bytes must fit before any field is read. One bad entry discards all starts
        // rather than returning a partial list.
        if (at + 46 > directory.size() || Le(directory, at, 4) != 0x02014b50)
            return {};
        const uint64_t local = Le(directory, at + 42, 4);
        if (local == 0xffffffff)
            return {};
        starts.push_back(prefix + static_cast<int64_t>(local));
        // The name, extra field and comment follow the fixed part, so a 9-byte name alone moves
        // `at` by 55.
        at += 46 + Le(directory, at + 28, 2) + Le(directory, at + 30, 2) + Le(directory, at + 32, 2);
    }
    starts.push_back(prefix + static_cast<int64_t>(directoryOffset));
    // Directory order need not be file order, and two entries may name the same offset; the result
    // is ascending without duplicates.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

PublishedIndex ChunkIndexOf(const std::filesystem::path& file, const std::string& bundleName) {
    PublishedIndex index;
    index.Bytes = ChunkIndex::OfFile(file, {}, ArchiveEntryStarts(file)).Serialize();
    index.Info.FileName = bundleName + ".chunks";
    Sha256 hash;
    hash.Update(index.Bytes);
    // Hash and size are those of the serialized index, not of the bundle.
    index.Info.Sha256 = hash.FinalHex();
    index.Info.Size = static_cast<int64_t>(index.Bytes.size());
    return index;
}

}  // namespace assetpkg::delta
