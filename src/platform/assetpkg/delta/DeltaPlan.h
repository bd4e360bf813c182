// Planning a delta update of one file: which of its chunks (by the new version's chunk
// index) a local file already holds, and which byte ranges of the new file must be
// fetched, neighbours coalesced. Nothing here is trusted for content: the assembled file
// is verified by its SHA-256 before it is used, and when it does not match, each chunk
// taken from a local file is hashed (`DeltaFetch`).
//
//   DeltaPlan plan = PlanDelta(target, sources);
//   if (plan.MissingBytes > target.FileSize * kWholeFileShare) { /* fetch it whole */ }
//   auto ranges = MissingRanges(target, plan.Missing);
//
// Thread safety: value types and free functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/assetpkg/delta/ChunkIndex.h"
#include "platform/assetpkg/delta/RangeAnswer.h"

namespace assetpkg::delta {

/// Above this share of the file, a plan fetches the whole file instead of its ranges.
inline constexpr double kWholeFileShare = 0.7;

/// A local file that may hold chunks of the new one, with its own chunk index.
struct LocalSource {
    std::filesystem::path File;  ///< A verified cached file (or a partial assembly).
    ChunkIndex Index;            ///< Its chunks, as its kept index lists them.
};

/// What a delta download of one file starts from.
struct DeltaSource {
    ChunkIndex Target;                 ///< The new file's index, verified against the manifest.
    std::vector<LocalSource> Sources;  ///< The local files that may hold its chunks.
    int64_t PlannedBytes = 0;          ///< The bytes the plan fetches (the download's totals).
};

/// One chunk of the new file copied from a local file.
struct LocalCopy {
    std::size_t Chunk = 0;     ///< Its position in the target index.
    std::size_t Source = 0;    ///< The source it comes from (position in the sources).
    int64_t SourceOffset = 0;  ///< Where it starts in that source.
};

/// Where each chunk of the new file comes from.
struct DeltaPlan {
    std::vector<LocalCopy> Copies;     ///< Chunks a local file holds (by hash).
    std::vector<std::size_t> Missing;  ///< Chunks to fetch, in file order.
    int64_t MissingBytes = 0;          ///< Their bytes.
};

/// For each chunk of `target`, the first source (in order) that lists a chunk of the same
/// hash and length; the others are missing.
DeltaPlan PlanDelta(const ChunkIndex& target, std::span<const LocalSource> sources);

/// Whether `plan` is worth fetching by ranges for a file of `fileSize` bytes: some chunk is
/// found locally and at most `kWholeFileShare` of the file is missing.
[[nodiscard]] bool WorthADelta(const DeltaPlan& plan, int64_t fileSize) noexcept;

/// The ranges of `target` that hold the chunks `missing` (in file order), neighbouring
/// chunks joined into one range.
std::vector<ByteRange> MissingRanges(const ChunkIndex& target, std::span<const std::size_t> missing);

}  // namespace assetpkg::delta
