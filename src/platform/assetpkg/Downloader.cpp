/*
 * Runs one download on a worker thread and delivers its outcome through a shared state block.
 * `BeginDownload` copies the callbacks there and starts `Run`, which lets `DownloadRun` do the
 * transfers, stores the failure, then posts the completion that resolves the promise. `Cancel`
 * reaches the worker through the same block.
 */
#include "platform/assetpkg/Downloader.h"

#include <pthread.h>

#include "async/Dispatcher.h"
#include "platform/assetpkg/detail/DownloadRun.h"

namespace assetpkg {

Downloader::Downloader(std::vector<DownloadItem> items, std::vector<std::string> hosts,
                       DownloaderOptions options)
    : _items(std::move(items)),
      _hosts(std::move(hosts)),
      _options(std::move(options)),
      _shared(std::make_shared<detail::DownloadShared>()) {
    // Gives `DownloadRun` at least one entry, even if it is an empty prefix.
    if (_hosts.empty())
        _hosts.push_back("");
    _totalCount = detail::CountedFiles(_items);
    _totalBytes = detail::PlannedBytes(_items);
}

int64_t Downloader::TransferredBytes() const noexcept {
    return _shared->transferred.load();
}

int Downloader::RequestCount() const noexcept {
    return _shared->requests.load();
}

Downloader::~Downloader() {
    Cancel();
    if (!_worker.joinable())
        return;
    // Without a dispatcher the completion runs on the worker itself, whose awaiter may drop
    // the last reference there: the worker is then ending and cannot join itself.
    if (_worker.get_id() == std::this_thread::get_id())
        _worker.detach();
    else
        _worker.join();
}

void Downloader::Cancel() {
    // Set before the wakeup, so a worker roused from its wait finds the flag; with a null handle
    // the flag alone carries the request.
    _shared->cancel = true;
    std::lock_guard lock(_shared->mutex);
    if (_shared->multi != nullptr)
        curl_multi_wakeup(_shared->multi);
}

std::string Downloader::Error() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->failure;
}

FailureKind Downloader::ErrorKind() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->failureKind;
}

async::Task<bool> Downloader::BeginDownload() {
    if (!_started) {
        _started = true;
        // Taken here because the current dispatcher depends on the calling thread, which `Run` is
        // not on.
        _shared->dispatcher = async::Dispatcher::Current();
        _shared->progress = OnDownloadProgress;
        _shared->error = OnDownloadError;
        _shared->completed = OnCompleted;
        _worker = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "zelk-download");
            Run();
        });
    }
    return _shared->promise.GetTask();
}

void Downloader::Run() {
    auto shared = _shared;
    detail::RunOutcome outcome;
    {
        detail::DownloadRun run(_items, _hosts, _options, shared);
        outcome = run.Run();
    }
    // Must be read before the move below, which leaves the text unspecified.
    const bool ok = outcome.error.empty();
    {
        std::lock_guard lock(shared->mutex);
        shared->failure = std::move(outcome.error);
        shared->failureKind = outcome.kind;
    }
    // Last use of `this`: the posted completion may release the downloader, so it captures
    // `shared` instead. `IsDone()` can therefore be true before `OnCompleted` has run.
    _done = true;
    shared->Post([shared, ok] {
        bool result = ok;
        if (shared->completed) {
            // Called without the mutex, so the hook may call `Error()`, which locks it.
            std::string why = shared->completed(ok);
            if (ok && !why.empty()) {
                std::lock_guard lock(shared->mutex);
                shared->failure = std::move(why);
                shared->failureKind = FailureKind::Activation;
                result = false;
            }
        }
        shared->promise.TrySetResult(result);
    });
}

}  // namespace assetpkg
