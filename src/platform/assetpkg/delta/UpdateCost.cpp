/*
 * Estimates update downloads by working out, from the published files, what a client would choose.
 * For each earlier manifest it gathers the bundle hashes and usable chunk indexes of that version,
 * then prices each bundle of the new manifest as already held, fetched by delta or fetched whole.
 * An unusable index ends no estimate; it only leaves fewer chunks to reuse.
 */
#include "platform/assetpkg/delta/UpdateCost.h"

#include <algorithm>
#include <set>

#include "platform/assetpkg/delta/DeltaPlan.h"
#include "platform/assetpkg/detail/Files.h"

namespace assetpkg::delta {
namespace {

namespace fs = std::filesystem;

// The published index of `bundle` in `out`, when it is the one its manifest names.
std::optional<ChunkIndex> PublishedIndex(const fs::path& out, const BundleInfo& bundle) {
    if (!bundle.ChunkIndex)
        return std::nullopt;
    const auto bytes = detail::ReadFileCapped(out / bundle.ChunkIndex->FileName, ChunkIndex::kMaxIndexBytes);
    return bytes ? IndexNamedBy(*bytes, bundle) : std::nullopt;
}

}  // namespace

std::vector<EarlierVersionCost> CostsFromEarlierVersions(const fs::path& out, const std::string& package,
                                                         const PackageManifest& next) {
    std::vector<EarlierVersionCost> costs;
    for (const std::string& text : detail::ReadPublishedManifests(out, package)) {
        PackageManifest old;
        try {
            old = PackageManifest::Parse(text);
        } catch (const ManifestError&) {
            continue;
        }
        if (old.PackageName != package || old.PackageVersion == next.PackageVersion ||
            old.Sequence >= next.Sequence)
            continue;
        std::vector<LocalSource> sources;
        std::set<std::string> held;
        for (const auto& b : old.Bundles) {
            // Recorded before the index is looked up, so an unchanged bundle costs nothing even if
            // it can offer no chunks.
            held.insert(b.Sha256);
            if (auto index = PublishedIndex(out, b))
                sources.push_back({out / b.FileName, std::move(*index)});
        }
        EarlierVersionCost cost;
        cost.Version = old.PackageVersion;
        cost.Sequence = old.Sequence;
        for (const auto& b : next.Bundles) {
            if (held.count(b.Sha256) > 0)
                continue;
            cost.WholeBytes += b.Size;
            const auto target = PublishedIndex(out, b);
            if (target)
                cost.DeltaBytes += b.ChunkIndex->Size;  // fetched beside the manifest either way
            // For a 1000-byte bundle with a 40-byte index and 300 missing bytes, an accepted plan
            // adds 340; a refused plan or no sources adds 1040, so DeltaBytes can exceed
            // WholeBytes.
            if (target && !sources.empty()) {
                const DeltaPlan plan = PlanDelta(*target, sources);
                if (WorthADelta(plan, b.Size)) {
                    cost.DeltaBytes += plan.MissingBytes;
                    ++cost.DeltaBundles;
                    continue;
                }
            }
            cost.DeltaBytes += b.Size;
        }
        costs.push_back(std::move(cost));
    }
    // std::sort is not stable: versions with equal sequences may come out in either order.
    std::sort(costs.begin(), costs.end(),
              [](const auto& a, const auto& b) { return a.Sequence < b.Sequence; });
    return costs;
}

}  // namespace assetpkg::delta
