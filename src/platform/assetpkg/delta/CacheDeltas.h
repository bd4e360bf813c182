// The package cache's side of delta updates: each cached bundle keeps its chunk index
// beside it ("files/<sha256>.chunks", verified against the manifest that named it when it
// was fetched), and a download of a new version plans each missing bundle from the chunks
// every cached bundle holds.
//
//   co_await FetchChunkIndexes(manifest, filesFolder, hosts, caFile, timeoutMs, isAvailable);
//   PlanCacheDeltas(items, manifest, filesFolder, packageName);   // before the downloader
//
// The kept indexes are fetched beside the manifest, before the downloader exists: the
// downloader's totals then hold only the bundles' planned bytes. A cache that keeps no
// index at all has nothing to assemble a delta from: its indexes come with the download
// instead (`AddChunkIndexItems`, optional items on the downloader's connections), so a
// first install does not wait for a round of index requests before its first bundle.
//
// Thread affinity: `PlanCacheDeltas` on the caller's thread (the package's, the main
// thread); `FetchChunkIndexes` resumes on the awaiting thread's dispatcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/Task.h"
#include "platform/assetpkg/Downloader.h"
#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg::delta {

/// What the plans of one download add up to.
struct DeltaSummary {
    int64_t FullBytes = 0;     ///< The bundles' sizes: what a whole download costs.
    int64_t PlannedBytes = 0;  ///< What this download transfers (chunk indexes included).
    int DeltaFiles = 0;        ///< Bundles assembled from local chunks.
};

/// The kept index of the cached file named `sha256` in `filesFolder`.
std::filesystem::path KeptIndexPath(const std::filesystem::path& filesFolder, const std::string& sha256);

/// For the bundle items of `items` (FinalPath "<filesFolder>/<sha256>"): a bundle whose
/// chunk index is kept and whose missing chunks are at most `kWholeFileShare` of it gets
/// `Delta` (from every other cached bundle with a kept index); the others stay whole.
/// Writes one log line with the full and the planned bytes.
DeltaSummary PlanCacheDeltas(std::vector<DownloadItem>& items, const PackageManifest& manifest,
                             const std::filesystem::path& filesFolder, const std::string& packageName);

/// Whether `filesFolder` keeps the chunk index of any cached file (a delta can be planned).
[[nodiscard]] bool KeepsAnyIndex(const std::filesystem::path& filesFolder);

/// For a cache that keeps no index (the caller found `KeepsAnyIndex` false; otherwise the
/// indexes were fetched by `FetchChunkIndexes` and a delta is planned instead): appends to
/// `items` an optional item for the chunk index of each bundle item fetched whole, named in
/// `manifest`; checked by its size and SHA-256 and kept beside the bundle for the next update.
void AddChunkIndexItems(std::vector<DownloadItem>& items, const PackageManifest& manifest,
                        const std::filesystem::path& filesFolder);

/// Fetches the chunk index of each bundle of `manifest` that `isAvailable` says is not on
/// the device and whose index is not kept yet: it plans this download's delta, or, for a
/// bundle fetched whole, the next one's. Does nothing when the cache keeps no index at all
/// (see `AddChunkIndexItems`). Each index is checked against its manifest entry
/// (size, SHA-256, form) before it is kept; one that fails is skipped (its bundle is then
/// fetched whole). Eight requests at a time; the hosts after the first are asked only
/// when a request fails; without hosts it does nothing.
async::Task<void> FetchChunkIndexes(std::shared_ptr<const PackageManifest> manifest,
                                    std::filesystem::path filesFolder, std::vector<std::string> hosts,
                                    std::string caFile, int timeoutMs,
                                    std::function<bool(const BundleInfo&)> isAvailable);

}  // namespace assetpkg::delta
