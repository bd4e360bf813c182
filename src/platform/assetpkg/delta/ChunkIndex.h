// Content-defined chunks of a bundle file and the index that lists them, the ground of
// delta updates: a new version's bundle shares most of its chunks with the old one, and a
// client that holds the old one fetches only the chunks it lacks.
//
//   assetpkg::delta::ChunkIndex index = assetpkg::delta::ChunkIndex::OfFile("ui.bundle");
//   std::string bytes = index.Serialize();          // written beside the bundle
//   auto back = assetpkg::delta::ChunkIndex::Parse(bytes, bundleSize);
//
// Chunking: FastCDC (gear rolling hash, normalised chunking at level 1) with the sizes of
// `CdcParams`; a cut depends only on the bytes before it within one chunk's reach, so an
// edit moves only the boundaries near it and the chunks after it come out as before. The
// packer also cuts where each entry of the bundle's archive starts (anchors).
//
// Index format (little-endian): "ZELKCDC1", u64 file size, u32 chunk count, u32 min, u32
// average, u32 max chunk size (the sizes it was cut with), then per chunk its u32 length
// and its 32-byte SHA-256. Offsets follow from the lengths: the chunks cover the file from
// byte 0 without gap or overlap.
//
// Thread safety: value types; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg::delta {

/// An index that does not parse or breaks a rule; what() gives the reason.
class ChunkIndexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The sizes a bundle is cut with. The defaults were chosen by measurement on a packed
/// 28 MB bundle of incompressible and compressible assets and a code module (docs/guide.md,
/// "Delta updates"): at a 32 KiB average a changed asset costs its compressed entry plus a
/// few chunks, and the index is 0.1 % of the bundle. 16 KiB cost 4 % fewer bytes there and
/// loses them again on a 64 MiB bundle to its twice larger index; 8 KiB, 64 KiB and more
/// cost more.
struct CdcParams {
    uint32_t MinSize = 4 * 1024;    ///< No cut before this many bytes of a chunk.
    uint32_t AvgSize = 32 * 1024;   ///< The normalised target; a power of two.
    uint32_t MaxSize = 128 * 1024;  ///< A cut at this size at the latest.
};

/// Where the next cut lies in `data` (the bytes from the current chunk's start): a length
/// in 1..min(data.size(), MaxSize); `data.size()` when the rest is one chunk.
std::size_t NextCut(std::span<const uint8_t> data, const CdcParams& params) noexcept;

/// The SHA-256 of `bytes`, raw (as the index stores it).
std::array<uint8_t, 32> ChunkSha256(std::span<const uint8_t> bytes);

/// One chunk of a file.
struct Chunk {
    int64_t Offset = 0;                ///< Where it starts in the file.
    uint32_t Length = 0;               ///< Its bytes; at least 1.
    std::array<uint8_t, 32> Sha256{};  ///< The SHA-256 of its bytes.
};

/// The chunks of one file, in file order.
struct ChunkIndex {
    /// The most bytes `Parse` accepts (about 230,000 chunks: a 7 GiB bundle at the default sizes).
    static constexpr std::size_t kMaxIndexBytes = 8 << 20;
    /// The largest chunk `Parse` accepts: a chunk is hashed and held in memory whole.
    static constexpr uint32_t kMaxChunkBytes = 4 << 20;

    int64_t FileSize = 0;       ///< The file's bytes; the chunks' lengths add up to it.
    CdcParams Params;           ///< The sizes it was cut with.
    std::vector<Chunk> Chunks;  ///< In file order, from offset 0, without gap.

    /// Cuts `data` into chunks and hashes them. `anchors` (ascending offsets, e.g. where
    /// the entries of an archive start) end a chunk where one lies at least `MinSize` past
    /// the chunk's start and before its content-defined cut or less than `MinSize` after
    /// it (within `MaxSize`), so that a changed entry's chunks hold none of its
    /// neighbours' bytes; anchors closer together than `MinSize` are partly passed over.
    static ChunkIndex Of(std::span<const uint8_t> data, const CdcParams& params = {},
                         std::span<const int64_t> anchors = {});
    /// The same for a file, read in pieces; throws ChunkIndexError when it cannot be read.
    static ChunkIndex OfFile(const std::filesystem::path& file, const CdcParams& params = {},
                             std::span<const int64_t> anchors = {});
    /// The binary form described in the banner.
    std::string Serialize() const;
    /// Parses and validates the binary form: the magic, a size that matches the chunk
    /// count, lengths of 1..kMaxChunkBytes adding up to the file size, which must equal
    /// `expectedFileSize`; at most kMaxIndexBytes. Throws ChunkIndexError with the reason.
    static ChunkIndex Parse(std::string_view bytes, int64_t expectedFileSize);
};

/// `bytes` as the chunk index of `bundle`, when they are the index its manifest entry names
/// (size and SHA-256) and parse as one for the bundle's size; nullopt otherwise.
std::optional<ChunkIndex> IndexNamedBy(std::string_view bytes, const BundleInfo& bundle);

}  // namespace assetpkg::delta
