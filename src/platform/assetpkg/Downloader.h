// `Downloader`: fetches a set of files over HTTP in parallel on one libcurl multi handle,
// streams each to a temporary file while hashing its bytes as they arrive, and moves a file
// to its final name only when its size and SHA-256 match what the caller declared; before
// the download reports success every file and folder it wrote is flushed to the disk.
//
//   std::vector<assetpkg::DownloadItem> items = ...;   // name, remote path, size, hash, paths
//   auto d = std::make_shared<assetpkg::Downloader>(items, hosts, assetpkg::DownloaderOptions{});
//   d->OnDownloadProgress = [](int totalCount, int count, int64_t totalBytes, int64_t bytes) {...};
//   d->OnDownloadError = [](const std::string& fileName, const std::string& error) {...};
//   bool ok = co_await d->BeginDownload();          // d->Error() says why on false
//
// Thread affinity: the transfers run on one worker thread the downloader owns (started by
// `BeginDownload`, joined by the destructor), and each file's disk writes and hashing run
// in order on one of up to four lane threads (several large files then hash on several
// cores, and the transfers never wait for the disk). The lanes start each file's write-back
// as its bytes arrive; after the last file is in place one `syncfs` of the cache's file
// system (not a flush per file, each of which would wait for a journal commit of its own)
// puts every file, its size and its name on the disk before the download reports success.
// Downloads at full speed must not wait for frames, and a frame must not wait for the disk
// or the network. At most 8 MiB wait for the lanes; beyond that the transfers pause.
// Callbacks are marshalled to the dispatcher that was current on the thread calling
// `BeginDownload` (the engine's main dispatcher on the main thread) and run there in order:
// every progress and error callback runs before the completion resumes its awaiter.
// Without a current dispatcher they run on the worker thread. Set the callbacks before `BeginDownload`; do
// not change them after.
//
// Rules, per file:
// - A partial temporary file (from an earlier attempt or an earlier run) is resumed only
//   with a range request tied to the ETag it was started with (If-Range): a 206 answer from
//   the right offset continues it, a 200 answer restarts it from byte 0, a 416 answer
//   clears it and starts over. A partial without a known ETag is started over, and so is
//   every file under 128 KiB (they keep no ETag: starting over costs less; they are written
//   as unnamed files and linked in under `FinalPath` once verified, where the file system
//   allows it).
// - A verified file takes its final name in one step, replacing whatever is under that
//   name (a damaged or truncated copy, a link): the name never stands for other bytes.
// - No file under the cache is opened through a link: a link planted under a partial's,
//   its ETag record's or a final name is removed or replaced, never followed, and a new
//   named file is created only where nothing is (`O_EXCL`).
// - Every transfer stops at the declared size, counted after content decoding; more bytes
//   are an error. A transfer that receives less than `MinBytesPerSecond` on average over a
//   window of `MinRateWindowMs`, or no byte for `TimeoutSeconds` (also the connect time-out),
//   fails.
// - Redirects are followed by the application's one redirect rule (at most 5 hops; a
//   transfer that starts on https stays on https).
// - A failed attempt (network error, HTTP error, timeout, too slow, too long, wrong hash)
//   is retried up to `FailedTryAgain` more times after a back-off, alternating between the
//   hosts given (the first is the default host, the second the fallback). A file whose
//   hash is wrong is deleted before its retry. A file that still fails is reported through
//   `OnDownloadError` and makes the whole download fail; the other transfers are stopped.
// - A write that fails (disk full, unwritable folder) fails the download at once with the
//   system's reason; it never reports success.
// - Free disk space is checked before the first transfer starts: the bytes still missing
//   (declared sizes minus the partial files already on disk) must fit in the target folder.
//
// Delta updates: an item with `Delta` set is assembled from the chunks local files hold
// and the missing ranges of the new file (delta/DeltaFetch.h: every chunk verified by its
// hash, the whole file by its SHA-256, then moved in as a whole file is). The delta items
// run up to four at a time (on the worker and three threads beside it) before the whole
// files start; one whose delta cannot be completed (no range answers, a request or chunk
// that keeps failing) is then fetched whole under the rules above. Its free-space need is its whole size: the
// file it is assembled from stays in the cache beside it until the version switch.
//
// Optional files (`DownloadItem::Optional`, e.g. the chunk indexes a later delta update
// plans from): fetched on the same connections and checked and moved in like the others,
// but left out of the totals and the progress; one that fails (each host tried once, no
// back-off) is logged as a warning and the download goes on without it. A failed write
// of one still fails the download (the disk is the others' too).
//
// Progress: totals are fixed at construction (a delta item counts its planned bytes; one
// that falls back to a whole download can then not be shown beyond the totals). The current count is the
// number of files verified and moved in; the current bytes are the verified bytes plus those of transfers in
// flight; both only grow and never exceed the totals (a restarted file does not make them go back). On
// success the last progress call reports the totals.
//
// Failure kinds (`ErrorKind()`, beside the text of `Error()`): `Cancelled`; `Network` for
// every failure of libcurl (refused or cut connection, name lookup, TLS, connect time-out),
// an empty answer, a range answer from the wrong offset and a refused redirect;
// `HttpStatus` for an error status; `Stalled` (no byte for `TimeoutSeconds`); `TooSlow`;
// `TooLong` (more bytes than declared); `HashMismatch` (a wrong SHA-256, or a whole answer
// shorter than declared); `DiskFull` (no space, quota or file size limit, also before the
// first transfer); `DiskError` (any other local file failure); `Activation` (the text an
// `OnCompleted` hook returned). A file that failed for good gives the download its kind.
//
// Cancellation: `Cancel()` (any thread) stops every transfer; the download then completes
// with false, the error "cancelled" and the kind `Cancelled`. Partial files stay for a later resume. A cancel
// after completion does nothing. Destroying the downloader cancels and joins the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "async/Task.h"
#include "platform/assetpkg/FailureKind.h"

namespace assetpkg {

namespace detail {
struct DownloadShared;
}
namespace delta {
struct DeltaSource;
}

/// One file to fetch, with what it must turn out to be.
struct DownloadItem {
    std::string FileName;             ///< Its name in callbacks and errors.
    std::string RemotePath;           ///< Appended to a host: host + "/" + RemotePath.
    int64_t Size = 0;                 ///< Its exact size in bytes, after content decoding.
    std::string Sha256;               ///< Its SHA-256, 64 lower-case hex digits.
    std::filesystem::path FinalPath;  ///< Where the verified file ends up.
    std::filesystem::path TempPath;   ///< The partial file; TempPath + ".etag" holds its ETag.
    /// Set: the file is assembled from local chunks and fetched ranges (see Delta updates
    /// above); null: it is fetched whole.
    std::shared_ptr<const delta::DeltaSource> Delta;
    /// Set: a file the download can do without (see Optional files above).
    bool Optional = false;
};

/// Limits and retry rules of one download.
struct DownloaderOptions {
    /// Files transferred at once; also bounded by `MaxConnectionsPerHost`.
    int MaxParallel = 2147483647;
    /// Further attempts of a failed file.
    int FailedTryAgain = 3;
    /// Connect time-out, and the longest time a transfer may go without receiving a byte.
    int TimeoutSeconds = 60;
    /// Minimum average rate over each window; 0 turns the check off.
    int64_t MinBytesPerSecond = 1024;
    /// The window of `MinBytesPerSecond`, in milliseconds.
    int MinRateWindowMs = 30000;
    /// Open connections per host (the layer's cap on "no limit").
    int MaxConnectionsPerHost = 16;
    /// First back-off after a failure, doubled per attempt, at most 8 s.
    int RetryDelayMs = 250;
    /// Certificates trusted besides the system store (https servers).
    std::string CaFile;
};

class Downloader : public std::enable_shared_from_this<Downloader> {
public:
    /// Totals and what of them has arrived; see Progress above.
    using ProgressCallback =
        std::function<void(int totalCount, int currentCount, int64_t totalBytes, int64_t currentBytes)>;
    /// A file that failed for good, and why; the download then fails.
    using ErrorCallback = std::function<void(const std::string& fileName, const std::string& error)>;

    /// `hosts`: the default host first, then the fallback (may repeat the default). Each
    /// host is a URL prefix without a trailing slash, e.g. "http://127.0.0.1:8080/cdn".
    Downloader(std::vector<DownloadItem> items, std::vector<std::string> hosts, DownloaderOptions options);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    /// How many files were given, optional ones left out; fixed at construction.
    int TotalDownloadCount() const noexcept { return _totalCount; }
    /// The bytes the download plans to transfer: the declared sizes added up, with a delta
    /// item's planned bytes instead of its size; fixed at construction.
    int64_t TotalDownloadBytes() const noexcept { return _totalBytes; }
    /// The body bytes received so far, every attempt and request counted (any thread).
    [[nodiscard]] int64_t TransferredBytes() const noexcept;
    /// The requests sent so far, every attempt and range request counted (any thread).
    [[nodiscard]] int RequestCount() const noexcept;

    /// Called as bytes arrive and files are verified; may be empty.
    ProgressCallback OnDownloadProgress;
    /// Called once for each file that failed for good; may be empty.
    ErrorCallback OnDownloadError;
    /// Runs with the outcome after the last progress and error callback and just before the
    /// completion, on the same thread as they. A non-empty text it returns turns a success
    /// into a failure with that error. The package that creates a downloader uses it to
    /// activate the version the download completes (a download whose version cannot be
    /// made active has not succeeded).
    std::function<std::string(bool ok)> OnCompleted;

    /// Starts the transfers (at most once; a second call returns the first's task).
    /// Completes with true when every file is verified in place, its bytes and its name
    /// written to the disk (so a version activated on this success survives a power cut);
    /// false otherwise.
    async::Task<bool> BeginDownload();
    /// Stops every transfer; the download completes with false and the error "cancelled".
    /// Any thread; after completion it does nothing.
    void Cancel();

    /// After completion: empty on success, else why the download failed (for logs).
    std::string Error() const;
    /// After completion: the kind of `Error()`; `None` on success (see Failure kinds above).
    [[nodiscard]] FailureKind ErrorKind() const;
    /// Whether the download has completed (any thread).
    bool IsDone() const noexcept { return _done.load(); }

private:
    void Run();

    std::vector<DownloadItem> _items;
    std::vector<std::string> _hosts;
    DownloaderOptions _options;
    int _totalCount = 0;
    int64_t _totalBytes = 0;

    std::shared_ptr<detail::DownloadShared> _shared;
    std::thread _worker;
    std::atomic<bool> _done{false};
    bool _started = false;
};

}  // namespace assetpkg
