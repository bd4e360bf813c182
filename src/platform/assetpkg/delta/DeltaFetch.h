// Assembling one file of a download from the chunks local files hold and the ranges of
// the new file fetched with HTTP range requests (a delta update), then verifying and
// moving it in as a whole download would.
//
// The steps: the partial assembly of an earlier attempt or run ("<TempPath>.delta", of the
// new file's size) is a source too (a resume). The chunks no local file lists are asked for
// first, as ranges, several per request while the server answers them as
// multipart/byteranges (exactly the ranges asked, in order), else one range a request; each
// fetched chunk is verified by its hash before it is written. Then the chunks of the local
// files are copied in (in the kernel where it can: copy_file_range), while the whole file is
// hashed in order behind them. A chunk of a cached bundle is copied unread: the bundle was
// verified by its SHA-256 and its kept index checked against the manifest that named it, so
// the index's hashes are the file's, and the whole file's hash shows whether it still is as
// it was; a chunk of the partial assembly is read and hashed first (nothing verified it).
// When the whole file's hash is wrong, each copied chunk is hashed in place and the ones
// that are not as listed are fetched (and the file hashed again): no unverified byte is
// used, and a cached file damaged since costs only its damaged chunks. Last the file is
// renamed to `FinalPath` in one step (the download's one barrier at its end puts it on the
// disk with every other file, before success is reported). A failed request is retried
// after a back-off up to `FailedTryAgain` times, alternating hosts, with the stall and
// minimum-rate checks of a whole transfer.
//
// What ends a delta: the server does not answer ranges (a 200), a request keeps failing, a
// chunk keeps arriving altered, or the assembled file's hash is wrong — the outcome then
// asks for a whole download of the file (`Fallback`), which decides by its own checks; a
// cancel or a local write failure ends the download (`Fatal`).
//
// Thread affinity: runs on a thread of the downloader (its worker or one of its delta lanes,
// several files at once), which starts two short-lived threads, one copying the local
// chunks and one hashing the file, and joins them; `cancel` is read
// from these threads and may be set from any thread. Each calling thread keeps one transfer
// handle for its life, so that its next file's requests find the connection open.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/assetpkg/Downloader.h"
#include "platform/assetpkg/FailureKind.h"

namespace assetpkg::delta {

/// How a delta assembly ended.
struct DeltaOutcome {
    /// How it ended.
    enum class End {
        Done,      ///< The file is verified under `FinalPath`.
        Fallback,  ///< Not assembled: the file is to be downloaded whole.
        Fatal,     ///< The download fails (`Kind`: Cancelled, DiskFull, DiskError).
    };
    End Result = End::Fallback;            ///< See End.
    std::string Error;                     ///< Why it did not end Done.
    FailureKind Kind = FailureKind::None;  ///< The kind of `Error`.
};

/// What a delta assembly sent over the network.
struct DeltaCounters {
    std::atomic<int64_t>* Bytes = nullptr;  ///< Body bytes received, added as they arrive.
    std::atomic<int>* Requests = nullptr;   ///< Requests sent.
};

/// Assembles `item` (whose `Delta` is set) as described in the banner. `onVerified` gets
/// the bytes of each fetched range once they are verified and written.
DeltaOutcome AssembleDelta(const DownloadItem& item, const std::vector<std::string>& hosts,
                           const DownloaderOptions& options, const std::atomic<bool>& cancel,
                           const std::function<void(int64_t)>& onVerified, DeltaCounters counters);

}  // namespace assetpkg::delta
