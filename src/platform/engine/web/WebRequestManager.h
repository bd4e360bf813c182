// `WebRequestManager`: the engine's one libcurl multi handle. Every `WebRequest` runs on
// it; `Pump` advances all of them without blocking and completes the finished ones. The
// frame loop calls `Pump` once per frame while requests are running (the manager adds
// its pump when the first request starts and removes it when the last one ends). A
// request starts moving when it is sent; each advance also serves the sockets that are
// ready at once, so a request to a near server goes out in the frame it is sent in.
// Between frames a watcher thread waits on the sockets the transfers wait for and, when
// one is ready, posts a pump to the main dispatcher (which the frame loop runs between
// frames): an answer is taken when it arrives, not at the next frame.
//
// Thread affinity: main thread only; completions run inside `Pump`. The watcher only
// polls descriptors; libcurl is used on the main thread alone. Connections to the same
// host are reused between requests.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <unordered_map>

namespace engine {

class WebRequest;
namespace detail {
class SocketWatcher;
}

class WebRequestManager {
public:
    /// The engine's manager, created on first use; main thread only.
    static WebRequestManager& Instance();
    ~WebRequestManager();
    WebRequestManager(const WebRequestManager&) = delete;
    WebRequestManager& operator=(const WebRequestManager&) = delete;

    /// Advances every running transfer and completes those that ended.
    void Pump();
    /// How many requests are running.
    std::size_t ActiveCount() const noexcept { return _active.size(); }
    /// Aborts every running request (application end, tests) and drops the frame pump.
    void AbortAll();

private:
    friend class WebRequest;
    WebRequestManager();
    void Start(std::shared_ptr<WebRequest> request);
    void Cancel(WebRequest& request);
    void Advance();
    void WatchSockets();
    void Finish(CURL* easy, CURLcode code);
    void UpdatePump();

    CURLM* _multi = nullptr;
    std::unordered_map<CURL*, std::shared_ptr<WebRequest>> _active;
    int _pumpId = 0;
    std::unique_ptr<detail::SocketWatcher> _watcher;     // started with the first request
    int _pumpsBetweenFrames = 0;                         // posted by the watcher since the last frame pump
    std::chrono::steady_clock::time_point _budgetStart;  // or since this time, 16 ms at most ago
};

}  // namespace engine
