// `WebRequestManager`: the engine's one libcurl multi handle. Every `WebRequest` runs on
// it; `Pump` advances all of them without blocking and completes the finished ones. The
// frame loop calls `Pump` once per frame while requests are running (the manager adds
// its pump when the first request starts and removes it when the last one ends). A
// request starts moving when it is sent; each advance also serves the sockets that are
// ready at once, so a request to a near server goes out in the frame it is sent in.
//
// Thread affinity: main thread only; completions run inside `Pump`. Connections to the
// same host are reused between requests.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace engine {

class WebRequest;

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
    void Finish(CURL* easy, CURLcode code);
    void UpdatePump();

    CURLM* _multi = nullptr;
    std::unordered_map<CURL*, std::shared_ptr<WebRequest>> _active;
    int _pumpId = 0;
};

}  // namespace engine
