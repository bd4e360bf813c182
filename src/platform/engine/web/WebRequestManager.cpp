#include "platform/engine/web/WebRequestManager.h"

#include <sys/select.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/curl/CurlPolicy.h"
#include "platform/engine/detail/SocketWatcher.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/web/WebRequest.h"

namespace engine {

WebRequestManager& WebRequestManager::Instance() {
    static WebRequestManager manager;
    return manager;
}

WebRequestManager::WebRequestManager() {
    // The frame loop's state exists before this manager, so it is destroyed after it: the
    // watcher, which posts to the main dispatcher, ends while that dispatcher still exists.
    (void)FrameLoop::MainDispatcher();
    _multi = curlsupport::CurlPolicy::NewMultiHandle();
}

// Process end: requests still running end as aborted; the frame loop may already be gone,
// so its pump is not touched.
WebRequestManager::~WebRequestManager() {
    _watcher.reset();  // no pump is posted from here on
    while (!_active.empty()) {
        const auto request = _active.begin()->second;
        _active.erase(_active.begin());
        curl_multi_remove_handle(_multi, request->_easy);
        request->CompleteAborted();
    }
    curlsupport::CurlPolicy::ReleaseMultiHandle(_multi);
}

void WebRequestManager::Start(std::shared_ptr<WebRequest> request) {
    CURL* easy = request->Prepare();
    if (curl_multi_add_handle(_multi, easy) != CURLM_OK) {
        request->Complete(CURLE_FAILED_INIT);
        return;
    }
    _active.emplace(easy, std::move(request));
    Advance();  // connects (and sends, when it can) in this frame; completions wait for the pump
    WatchSockets();
    UpdatePump();
}

void WebRequestManager::Cancel(WebRequest& request) {
    const auto it = _active.find(request._easy);
    if (it == _active.end())
        return;
    const auto keep = std::move(it->second);
    _active.erase(it);
    curl_multi_remove_handle(_multi, keep->_easy);
    keep->CompleteAborted();
    WatchSockets();
    UpdatePump();
}

// A near server (the loopback, a local network) is ready again within microseconds of
// each step: the connect is done, the request accepted. Serving the sockets that are ready
// at once, in a few rounds, sends a request in the frame it starts in instead of taking a
// frame per step; what must be waited for (the answer) waits for the next pump. Nothing
// here blocks: the check for ready sockets does not wait.
void WebRequestManager::Advance() {
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        int running = 0;
        if (curl_multi_perform(_multi, &running) != CURLM_OK || running == 0)
            return;
        int ready = 0;
        if (curl_multi_poll(_multi, nullptr, 0, 0, &ready) != CURLM_OK || ready == 0)
            return;
    }
}

void WebRequestManager::Pump() {
    Advance();
    int left = 0;
    // One message at a time: a completion may start or abort other requests, and
    // removing a handle drops its queued message.
    while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            Finish(message->easy_handle, message->data.result);
    }
    WatchSockets();
    UpdatePump();
}

// What the transfers wait for now, handed to the watcher: their sockets and libcurl's
// timer; nothing when no request runs.
// A few pumps between two frames, or in each 16 ms when no frame runs (a loop that waits
// on the main dispatcher alone), at most: a socket that stays ready without libcurl
// taking anything from it then costs a pump per frame, not a busy main thread.
void WebRequestManager::WatchSockets() {
    constexpr int kMostPumpsBetweenFrames = 16;
    constexpr auto kBudgetPeriod = std::chrono::milliseconds(16);
    const auto now = std::chrono::steady_clock::now();
    if (now - _budgetStart >= kBudgetPeriod) {
        _pumpsBetweenFrames = 0;
        _budgetStart = now;
    }
    std::vector<pollfd> sockets;
    int timeoutMs = -1;
    if (!_active.empty() && _pumpsBetweenFrames >= kMostPumpsBetweenFrames) {
        // The budget is spent: look again when its period ends (a frame may come first).
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(_budgetStart + kBudgetPeriod - now);
        timeoutMs = std::max(1, static_cast<int>(left.count()));
    } else if (!_active.empty()) {
        // libcurl's own timer (a connect, a retry) wakes the watcher too.
        long curlTimeout = -1;
        if (curl_multi_timeout(_multi, &curlTimeout) == CURLM_OK && curlTimeout >= 0)
            timeoutMs = static_cast<int>(std::min<long>(curlTimeout, 1000));
        fd_set read, write, error;
        FD_ZERO(&read);
        FD_ZERO(&write);
        FD_ZERO(&error);
        int highest = -1;
        if (curl_multi_fdset(_multi, &read, &write, &error, &highest) == CURLM_OK) {
            for (int fd = 0; fd <= highest; ++fd) {
                const short events = static_cast<short>((FD_ISSET(fd, &read) ? POLLIN : 0) |
                                                        (FD_ISSET(fd, &write) ? POLLOUT : 0) |
                                                        (FD_ISSET(fd, &error) ? POLLPRI : 0));
                if (events != 0)
                    sockets.push_back({fd, events, 0});
            }
        }
    }
    if (sockets.empty() && timeoutMs < 0 && !_watcher)
        return;
    if (!_watcher) {
        _watcher = std::make_unique<detail::SocketWatcher>([] {
            FrameLoop::MainDispatcher().Post([] {
                WebRequestManager& manager = Instance();
                ++manager._pumpsBetweenFrames;
                manager.Pump();
            });
        });
    }
    _watcher->Watch(std::move(sockets), timeoutMs);
}

// A redirect runs the same handle again; the request stays active meanwhile.
void WebRequestManager::Finish(CURL* easy, CURLcode code) {
    const auto it = _active.find(easy);
    if (it == _active.end())
        return;
    if (it->second->RunNextHopOn(_multi, code))
        return;
    const auto request = std::move(it->second);
    _active.erase(it);
    request->Complete(code);
}

void WebRequestManager::AbortAll() {
    std::vector<std::shared_ptr<WebRequest>> running;
    running.reserve(_active.size());
    for (auto& [easy, request] : _active)
        running.push_back(request);
    for (auto& request : running)
        Cancel(*request);
    WatchSockets();
    if (_pumpId != 0)
        FrameLoop::RemovePump(_pumpId);
    _pumpId = 0;
}

void WebRequestManager::UpdatePump() {
    if (!_active.empty() && _pumpId == 0) {
        _pumpId = FrameLoop::AddPump([this] {
            _pumpsBetweenFrames = 0;
            _budgetStart = std::chrono::steady_clock::now();
            Pump();
        });
    } else if (_active.empty() && _pumpId != 0) {
        FrameLoop::RemovePump(_pumpId);
        _pumpId = 0;
    }
}

}  // namespace engine
