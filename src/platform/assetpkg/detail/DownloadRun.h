// `DownloadRun`: one run of a `Downloader`, from the free-space check to the flush of the
// verified files: the transfers on one libcurl multi handle, their retries, the hand-over
// of each file's bytes to its write lane, and the progress and error reports.
//
// Thread affinity: constructed and run on the downloader's worker thread; `Run` returns
// when every transfer and lane job has ended. The callbacks in `DownloadShared` are posted
// to its dispatcher (or run on the worker without one).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "async/Task.h"
#include "platform/assetpkg/Downloader.h"
#include "platform/assetpkg/FailureKind.h"
#include "platform/assetpkg/detail/PartialFile.h"

namespace async {
class Dispatcher;
}

namespace assetpkg::detail {

class WriteLanes;

/// What a download shares with the callbacks it posts and with its owner: they may run
/// after the downloader is gone.
struct DownloadShared {
    async::Dispatcher* dispatcher = nullptr;      ///< Where callbacks run; null: on the worker.
    Downloader::ProgressCallback progress;        ///< Copied at the start; may be empty.
    Downloader::ErrorCallback error;              ///< Copied at the start; may be empty.
    std::function<std::string(bool)> completed;   ///< Copied at the start; may be empty.
    async::Promise<bool> promise;                 ///< The download's completion.
    std::atomic<bool> cancel{false};              ///< Set by `Downloader::Cancel`.
    std::mutex mutex;                             ///< Guards `failure`, its kind and `multi`.
    std::string failure;                          ///< Why the download failed; empty else.
    FailureKind failureKind = FailureKind::None;  ///< The kind of `failure`.
    CURLM* multi = nullptr;                       ///< The running multi handle, for wakeups.
    std::atomic<int64_t> transferred{0};          ///< Body bytes received, every attempt.
    std::atomic<int> requests{0};                 ///< Requests sent, every attempt.

    /// Runs `work` on the dispatcher (or here without one).
    void Post(std::function<void()> work);
};

/// How a run ended: an empty `error` (kind None) on success.
struct RunOutcome {
    std::string error;                     ///< Why it failed.
    FailureKind kind = FailureKind::None;  ///< The kind of `error`.
};

/// The files of `items` that the totals count: all but the optional ones.
int CountedFiles(const std::vector<DownloadItem>& items);
/// The bytes a download of `items` plans to transfer: each size, or a delta item's planned
/// bytes; optional items left out.
int64_t PlannedBytes(const std::vector<DownloadItem>& items);

class DownloadRun {
public:
    /// `items` and `options` outlive the run; `hosts` is not empty.
    DownloadRun(const std::vector<DownloadItem>& items, const std::vector<std::string>& hosts,
                const DownloaderOptions& options, std::shared_ptr<DownloadShared> shared);
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    /// Downloads every item (at most once), and reports the totals on success.
    RunOutcome Run();

private:
    struct FileState;
    struct Transfer;
    struct Completion;
    using Clock = std::chrono::steady_clock;

    void Report(bool force);
    void FileError(const DownloadItem& item, const std::string& error);
    /// The run fails with `error` unless it failed already (the first failure is kept).
    void Fail(FailureKind kind, std::string error);
    void CheckFreeSpace();
    /// Assembles the delta items, up to four at a time; one that cannot be completed stays
    /// queued for a whole download.
    void RunDeltas();
    void OpenMulti();
    void Start(FileState& file);
    void RetryOrFail(FileState& file, const std::string& error, FailureKind kind);
    void Finish(Transfer& t, CURLcode code);
    void Complete(Completion& c);
    void Drop(Transfer& t);
    /// One turn of the transfer loop; false when the loop ends.
    bool Turn();
    void Close();

    const std::vector<DownloadItem>& _items;
    const std::vector<std::string>& _hosts;
    const DownloaderOptions& _options;
    std::shared_ptr<DownloadShared> _shared;
    int _totalCount = 0;
    int64_t _totalBytes = 0;

    std::vector<FileState> _files;
    CacheSync _sync;
    std::unique_ptr<WriteLanes> _lanes;
    std::deque<FileState*> _queue;  // files waiting for a transfer (or a retry's time)
    std::vector<std::unique_ptr<Transfer>> _active;
    int _cap = 1;
    CURLM* _multi = nullptr;

    // What the lanes report back about files whose transfer ended (see `Finish`).
    std::mutex _completionMutex;
    std::vector<Completion> _completions;
    std::atomic<CURLM*> _wakeup{nullptr};
    int _finalizing = 0;

    std::atomic<int64_t> _inflight{0};          // bytes written by attempts in progress
    std::atomic<int64_t> _optionalInflight{0};  // the same of optional files (not shown)
    int64_t _verifiedBytes = 0;
    int _verifiedCount = 0;
    int64_t _reportedBytes = 0;
    Clock::time_point _lastReport;
    std::string _failure;
    FailureKind _failureKind = FailureKind::None;
};

}  // namespace assetpkg::detail
