/*
 * Turns the bundle cache into a source for updates: it keeps a chunk index beside cached files,
 * scans those indexes for chunks already on the device, and marks the downloads that can be
 * assembled from them. The folder itself is the shared state, and an index takes part through its
 * name alone, the bundle's SHA-256 plus ".chunks". FetchChunkIndexes has to finish before
 * PlanCacheDeltas runs, because a bundle without its own kept index is planned whole. Damaged,
 * mismatched or unreachable indexes are not fatal: they cost a delta, not the download.
 */
#include "platform/assetpkg/delta/CacheDeltas.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/delta/DeltaPlan.h"
#include "platform/assetpkg/detail/Files.h"
#include "platform/assetpkg/detail/HttpFetch.h"
#include "platform/assetpkg/detail/PartialFile.h"

namespace assetpkg::delta {
namespace {

namespace fs = std::filesystem;

// Puts `bytes` at `file` in one step (a new temporary file beside it, never written
// through a link, then renamed), without flushing it: a kept index is checked against its
// manifest entry whenever it is read, so one lost or torn by a crash only costs that
// bundle's next delta, and the download's end barrier puts it on the disk with the bundles.
bool KeepIndexFile(const fs::path& file, std::string_view bytes, std::string* error) {
    // Shared by all calls in the process and atomic, so calls on different threads get different
    // temporary names.
    static std::atomic<unsigned> counter{0};
    // The process id separates processes sharing the folder. A name such as
    // "<sha256>.chunks.tmp-4242-0" does not end in ".chunks", so the folder scans below pass over
    // a leftover one.
    const fs::path temp =
        file.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && detail::WriteAll(fd, bytes);
    // Saved before close, which may overwrite the errno of a failed open or write.
    const int saved = errno;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) == 0)
        return true;
    *error = std::strerror(ok ? errno : saved);
    ::unlink(temp.c_str());
    return false;
}

// True for 64 lowercase hex digits, the text form of a 32-byte SHA-256. Uppercase digits are
// refused, so a file named that way is not taken for a cached bundle.
bool IsHexName(const std::string& name) {
    if (name.size() != 64)
        return false;
    for (const char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The kept index of `bundle`, when it is the one its manifest names.
std::optional<ChunkIndex> KeptIndex(const fs::path& filesFolder, const BundleInfo& bundle) {
    if (!bundle.ChunkIndex)
        return std::nullopt;
    // A file torn by a crash may still be readable; IndexNamedBy then refuses it by size or hash,
    // and callers treat it as not kept.
    const auto bytes =
        detail::ReadFileCapped(KeptIndexPath(filesFolder, bundle.Sha256), ChunkIndex::kMaxIndexBytes);
    return bytes ? IndexNamedBy(*bytes, bundle) : std::nullopt;
}

// Every cached file with a kept index: the chunks a delta can be assembled from. A kept
// index is a hint only (each chunk read from its file is hashed again before use).
std::vector<LocalSource> CachedSources(const fs::path& filesFolder) {
    // The error_code overloads keep a missing folder from throwing: the list is then empty, and an
    // error midway ends the scan with what was found so far.
    std::vector<LocalSource> sources;
    std::error_code ec;
    for (fs::directory_iterator it(filesFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".chunks") || !IsHexName(name.substr(0, name.size() - 7)))
            continue;
        const fs::path file = filesFolder / name.substr(0, 64);
        const int64_t size = detail::FileSize(file);
        const auto bytes = detail::ReadFileCapped(it->path(), ChunkIndex::kMaxIndexBytes);
        if (size < 0 || !bytes)
            continue;
        // Parse demands chunk lengths that add up to the bundle file's present size, so an index
        // beside a truncated bundle is dropped here. One bad index does not stop the scan.
        try {
            sources.push_back({file, ChunkIndex::Parse(*bytes, size)});
        } catch (const ChunkIndexError&) {
        }
    }
    return sources;
}

}  // namespace

// CachedSources and KeepsAnyIndex look for this same suffix and cut off its 7 characters, so the
// three must change together.
fs::path KeptIndexPath(const fs::path& filesFolder, const std::string& sha256) {
    return filesFolder / (sha256 + ".chunks");
}

// Judges by names alone, without opening a file: a damaged index still counts, and a folder that
// cannot be read gives false.
bool KeepsAnyIndex(const fs::path& filesFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(filesFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".chunks") && IsHexName(name.substr(0, name.size() - 7)))
            return true;
    }
    return false;
}

void AddChunkIndexItems(std::vector<DownloadItem>& items, const PackageManifest& manifest,
                        const fs::path& filesFolder) {
    // The pointers lead into the manifest's own list, which must not change meanwhile. Of two
    // bundles with the same hash, emplace keeps the first.
    std::map<std::string, const BundleInfo*> bySha;
    for (const auto& b : manifest.Bundles)
        bySha.emplace(b.Sha256, &b);
    // Taken before the loop appends, so the new index items are not visited themselves. Indexing
    // is used because push_back may move the vector's storage.
    const std::size_t bundles = items.size();
    for (std::size_t i = 0; i < bundles; ++i) {
        const auto it = bySha.find(items[i].Sha256);
        if (items[i].Delta || items[i].Optional || it == bySha.end() || !it->second->ChunkIndex ||
            items[i].FinalPath != filesFolder / items[i].Sha256 ||
            it->second->ChunkIndex->Size > static_cast<int64_t>(ChunkIndex::kMaxIndexBytes))
            continue;
        // Refers into the manifest, not into `items`, so it stays valid across the push_back
        // below.
        const ChunkIndexInfo& index = *it->second->ChunkIndex;
        DownloadItem item;
        item.FileName = index.FileName;
        item.RemotePath = index.FileName;
        item.Size = index.Size;
        // This is the hash of the index's own bytes, while the final path is named by the bundle's
        // hash, which is where KeptIndex looks.
        item.Sha256 = index.Sha256;
        item.FinalPath = KeptIndexPath(filesFolder, items[i].Sha256);
        item.TempPath = item.FinalPath.string() + ".part";
        item.Optional = true;
        items.push_back(std::move(item));
    }
}

// Each item adds its size to FullBytes and either its size or its missing bytes to PlannedBytes.
// With a 1000-byte bundle planned as a delta missing 200 bytes and a 500-byte one fetched whole,
// the totals are 1500 and 700.
DeltaSummary PlanCacheDeltas(std::vector<DownloadItem>& items, const PackageManifest& manifest,
                             const fs::path& filesFolder, const std::string& packageName) {
    std::map<std::string, const BundleInfo*> bySha;
    for (const auto& b : manifest.Bundles)
        bySha.emplace(b.Sha256, &b);
    DeltaSummary summary;
    std::optional<std::vector<LocalSource>> cached;  // read at the first bundle that needs it
    for (auto& item : items) {
        summary.FullBytes += item.Size;
        const auto it = bySha.find(item.Sha256);
        if (it == bySha.end() || item.FinalPath != filesFolder / item.Sha256 || !it->second->ChunkIndex) {
            summary.PlannedBytes += item.Size;
            continue;
        }
        const BundleInfo& bundle = *it->second;
        if (auto target = KeptIndex(filesFolder, bundle)) {
            if (!cached)
                cached = CachedSources(filesFolder);
            // A file already at the item's own final path is left out, since that is the file this
            // download is to write.
            std::vector<LocalSource> sources;
            for (const auto& s : *cached) {
                if (s.File != item.FinalPath)
                    sources.push_back(s);
            }
            const DeltaPlan plan = PlanDelta(*target, sources);
            if (WorthADelta(plan, bundle.Size)) {
                // The index and the sources are moved only now, after PlanDelta and WorthADelta
                // have used them.
                auto source = std::make_shared<DeltaSource>();
                source->Target = std::move(*target);
                source->Sources = std::move(sources);
                source->PlannedBytes = plan.MissingBytes;
                item.Delta = std::move(source);
                summary.PlannedBytes += plan.MissingBytes;
                ++summary.DeltaFiles;
                continue;
            }
        }
        // Reached when no index is kept or the delta saves too little; the `continue` above keeps
        // an item from being counted twice.
        summary.PlannedBytes += item.Size;
    }
    if (!items.empty()) {
        PackageLog::Write(PackageLog::Level::Info,
                          packageName + ": a full download costs " + std::to_string(summary.FullBytes) +
                              " bytes, this one " + std::to_string(summary.PlannedBytes) + " bytes (" +
                              std::to_string(summary.DeltaFiles) + " bundles by delta)");
    }
    return summary;
}

// The parameters are taken by value because the coroutine outlives the call expression; references
// could dangle once it suspends.
async::Task<void> FetchChunkIndexes(std::shared_ptr<const PackageManifest> manifest, fs::path filesFolder,
                                    std::vector<std::string> hosts, std::string caFile, int timeoutMs,
                                    std::function<bool(const BundleInfo&)> isAvailable) {
    // These pointers stay valid across the awaits because the coroutine holds its own share of the
    // manifest.
    std::vector<const BundleInfo*> wanted;
    if (hosts.empty() || !KeepsAnyIndex(filesFolder))
        co_return;
    // KeptIndex comes last in the test because it reads and hashes a file; the cheaper conditions
    // spare most of that work.
    for (const auto& b : manifest->Bundles) {
        if (b.ChunkIndex && b.ChunkIndex->Size <= static_cast<int64_t>(ChunkIndex::kMaxIndexBytes) &&
            !isAvailable(b) && !KeptIndex(filesFolder, b))
            wanted.push_back(&b);
    }
    // A few at a time, each on its own short-lived thread: one round trip for most updates.
    constexpr std::size_t kAtOnce = 8;
    // With 20 wanted indexes the batches are 0 to 7, 8 to 15 and 16 to 19, and a batch starts
    // after the one before it is fully handled.
    for (std::size_t first = 0; first < wanted.size(); first += kAtOnce) {
        const std::size_t last = std::min(wanted.size(), first + kAtOnce);
        std::vector<async::Task<detail::FetchResult>> fetches;
        for (std::size_t i = first; i < last; ++i)
            fetches.push_back(detail::FetchAsync(hosts.front() + "/" + wanted[i]->ChunkIndex->FileName,
                                                 wanted[i]->ChunkIndex->Size, timeoutMs, caFile));
        for (std::size_t i = first; i < last; ++i) {
            const BundleInfo& b = *wanted[i];
            // `fetches` starts at zero for each batch, hence the subtraction: index 10 of the
            // second batch is fetch 2.
            detail::FetchResult r = co_await std::move(fetches[i - first]);
            for (std::size_t h = 1; !r.Ok && h < hosts.size();
                 ++h)  // only a failed request asks the next host
                r = co_await detail::FetchAsync(hosts[h] + "/" + b.ChunkIndex->FileName, b.ChunkIndex->Size,
                                                timeoutMs, caFile);
            if (!r.Ok)
                continue;  // the bundle's next version is then fetched whole
            // A body that arrives but fails this check is not asked for again from another host;
            // it is logged and not kept.
            const bool ok = IndexNamedBy(r.Body, b).has_value();
            std::string error;
            if (!ok) {
                PackageLog::Write(PackageLog::Level::Warning, "the chunk index " + b.ChunkIndex->FileName +
                                                                  " does not match its manifest");
            } else if (!KeepIndexFile(KeptIndexPath(filesFolder, b.Sha256), r.Body, &error)) {
                PackageLog::Write(PackageLog::Level::Warning,
                                  "cannot keep the chunk index " + b.ChunkIndex->FileName + ": " + error);
            }
        }
    }
}

}  // namespace assetpkg::delta
