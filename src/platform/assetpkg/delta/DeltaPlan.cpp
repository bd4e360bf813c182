/*
 * Splits one file's chunks into those copied from local files and those requested from a server.
 * PlanDelta matches chunks by hash, WorthADelta judges the split, and MissingRanges turns the
 * plan's missing positions into byte ranges.
 */
#include "platform/assetpkg/delta/DeltaPlan.h"

#include <map>

namespace assetpkg::delta {

DeltaPlan PlanDelta(const ChunkIndex& target, std::span<const LocalSource> sources) {
    struct Where {
        std::size_t source;
        int64_t offset;
        uint32_t length;
    };
    // emplace leaves an existing key alone, so when a hash occurs twice the earlier source wins,
    // and within one source the earlier chunk.
    std::map<std::array<uint8_t, 32>, Where> known;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        for (const Chunk& c : sources[s].Index.Chunks)
            known.emplace(c.Sha256, Where{s, c.Offset, c.Length});
    }
    DeltaPlan plan;
    for (std::size_t i = 0; i < target.Chunks.size(); ++i) {
        const Chunk& c = target.Chunks[i];
        const auto it = known.find(c.Sha256);
        if (it != known.end() && it->second.length == c.Length) {
            plan.Copies.push_back({i, it->second.source, it->second.offset});
        } else {
            plan.Missing.push_back(i);
            plan.MissingBytes += c.Length;
        }
    }
    return plan;
}

bool WorthADelta(const DeltaPlan& plan, int64_t fileSize) noexcept {
    return !plan.Copies.empty() &&
           static_cast<double>(plan.MissingBytes) <= kWholeFileShare * static_cast<double>(fileSize);
}

std::vector<ByteRange> MissingRanges(const ChunkIndex& target, std::span<const std::size_t> missing) {
    std::vector<ByteRange> ranges;
    for (const std::size_t i : missing) {
        const Chunk& c = target.Chunks[i];
        // `Last` is inclusive: a chunk at 0 of 100 bytes gives 0-99, and one at 100 of 50 bytes
        // meets it (99 + 1 == 100) and makes it 0-149. Neighbours only meet if `missing` ascends,
        // as PlanDelta leaves it.
        if (!ranges.empty() && ranges.back().Last + 1 == c.Offset)
            ranges.back().Last += c.Length;
        else
            ranges.push_back({c.Offset, c.Offset + c.Length - 1});
    }
    return ranges;
}

}  // namespace assetpkg::delta
