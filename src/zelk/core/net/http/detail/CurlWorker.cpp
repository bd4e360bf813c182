#include "zelk/core/net/http/detail/CurlWorker.h"

#include <stdexcept>

#include "platform/curl/CurlPolicy.h"

namespace zelk::core::detail {

CurlWorker& CurlWorker::Instance() {
    static CurlWorker worker;
    return worker;
}

CurlWorker::CurlWorker() {
    _idle.reserve(kMaxIdleEasy);  // so keeping a handle never allocates (Finish's guard)
    _multi = curlsupport::CurlPolicy::NewMultiHandle();
    _thread = std::thread([this] { Loop(); });
}

CurlWorker::~CurlWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    curl_multi_wakeup(_multi);
    _thread.join();
    for (auto& transfer : _queued)
        Abort(std::move(transfer));
    _queued.clear();
    for (auto& [easy, transfer] : _running) {
        curl_multi_remove_handle(_multi, easy);
        Abort(std::move(transfer));
    }
    _running.clear();
    for (CURL* easy : _idle)
        curl_easy_cleanup(easy);
    _idle.clear();
    curlsupport::CurlPolicy::ReleaseMultiHandle(_multi);
}

async::Task<CurlOutcome> CurlWorker::Run(std::unique_ptr<CurlTransfer> transfer) {
    auto done = transfer->Done().GetTask();
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _queued.push_back(std::move(transfer));
        }
    }
    if (transfer) {
        Abort(std::move(transfer));
    } else {
        curl_multi_wakeup(_multi);
    }
    return done;
}

CURL* CurlWorker::TakeEasy() {
    std::lock_guard lock(_mutex);
    if (_idle.empty() || _stopping)
        return nullptr;
    CURL* easy = _idle.back();
    _idle.pop_back();
    return easy;
}

// Worker thread, with `easy` off the multi handle. The reset drops every option of the
// transfer that used it (URL, header list, body, callbacks and their pointers) and its
// response code; the connections it used stay in the multi handle's pool either way.
void CurlWorker::Recycle(CURL* easy) {
    curl_easy_reset(easy);
    {
        std::lock_guard lock(_mutex);
        if (_idle.size() < kMaxIdleEasy) {
            _idle.push_back(easy);
            return;
        }
    }
    curl_easy_cleanup(easy);
}

void CurlWorker::Loop() {
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            if (_stopping)
                return;
        }
        StartQueued();
        int running = 0;
        curl_multi_perform(_multi, &running);
        DrainFinished();
        curl_multi_poll(_multi, nullptr, 0, 1000, nullptr);
    }
}

void CurlWorker::StartQueued() {
    std::vector<std::unique_ptr<CurlTransfer>> queued;
    {
        std::lock_guard lock(_mutex);
        queued.swap(_queued);
    }
    for (auto& transfer : queued) {
        CURL* easy = transfer->Easy();
        const CURLMcode added = curl_multi_add_handle(_multi, easy);
        _running.emplace(easy, std::move(transfer));
        if (added != CURLM_OK)
            Finish(easy, CURLE_FAILED_INIT);
    }
}

void CurlWorker::DrainFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            Finish(message->easy_handle, message->data.result);
    }
}

// A redirect runs the same handle again on the multi handle. Otherwise the transfer is
// freed before the promise completes, so the continuation that runs inside SetResult
// finds no curl state left behind. Its easy handle (on no multi handle, reachable by no
// one, pointing at nothing curl will read before the reset) is reset and kept for another
// transfer after that, off the path from the response to its awaiter.
void CurlWorker::Finish(CURL* easy, CURLcode code) {
    const auto it = _running.find(easy);
    if (it == _running.end())
        return;
    if (it->second->RunNextHopOn(_multi, code))
        return;
    std::unique_ptr<CurlTransfer> transfer = std::move(it->second);
    _running.erase(it);
    const auto done = transfer->Done();
    CurlOutcome outcome = transfer->TakeOutcome(code);
    struct RecycleLater {
        CurlWorker& worker;
        CURL* easy;
        ~RecycleLater() { worker.Recycle(easy); }
    } recycle{*this, transfer->ReleaseEasy()};
    transfer.reset();
    done.SetResult(std::move(outcome));
}

void CurlWorker::Abort(std::unique_ptr<CurlTransfer> transfer) {
    const auto done = transfer->Done();
    CurlOutcome outcome;
    outcome.Code = CURLE_ABORTED_BY_CALLBACK;
    outcome.Error = "the HTTP worker has stopped";
    transfer.reset();
    done.SetResult(std::move(outcome));
}

}  // namespace zelk::core::detail
