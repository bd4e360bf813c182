// The core HTTP client's worker: one thread running a libcurl multi loop for the whole
// process. Every transfer of every core client runs on its multi handle, so connections
// (and TLS sessions) are kept alive and reused between requests to the same host.
//
// `Run` may be called from any thread. Transfers complete on the worker thread: their
// promises are set there, so awaiters without a dispatcher resume on it and must not
// block. Easy handles of finished transfers are reset to curl's defaults and kept for
// the next ones (`TakeEasy`), so a request sets up no new handle. Started on first use;
// stopped when the process ends, failing whatever is still running with
// CURLE_ABORTED_BY_CALLBACK.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "async/Task.h"
#include "zelk/core/net/http/detail/CurlTransfer.h"

namespace zelk::core::detail {

class CurlWorker {
public:
    static CurlWorker& Instance();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    /// Hands a configured transfer to the worker; the task completes when it ends.
    [[nodiscard]] async::Task<CurlOutcome> Run(std::unique_ptr<CurlTransfer> transfer);
    /// An easy handle in curl's default state for a new transfer: one a finished
    /// transfer gave back, or null when none is kept (the transfer then makes its own).
    /// Any thread.
    CURL* TakeEasy();

private:
    CurlWorker();
    void Loop();
    void StartQueued();
    void DrainFinished();
    void Finish(CURL* easy, CURLcode code);
    void Recycle(CURL* easy);
    static void Abort(std::unique_ptr<CurlTransfer> transfer);

    /// More transfers than this running at once leave their extra handles to be freed.
    static constexpr std::size_t kMaxIdleEasy = 16;

    CURLM* _multi = nullptr;
    std::mutex _mutex;
    std::vector<std::unique_ptr<CurlTransfer>> _queued;                 // guarded by _mutex
    bool _stopping = false;                                             // guarded by _mutex
    std::vector<CURL*> _idle;                                           // reset handles, guarded by _mutex
    std::unordered_map<CURL*, std::unique_ptr<CurlTransfer>> _running;  // worker thread only
    std::thread _thread;
};

}  // namespace zelk::core::detail
