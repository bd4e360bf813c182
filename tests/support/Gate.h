// A one-way gate for tests: handlers on server threads wait at it (bounded) until the
// test opens it, so a slow answer can be staged without sleeping and without keeping
// the server from stopping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelk::core::test {

class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(_mutex);
            _open = true;
        }
        _signal.notify_all();
    }
    /// True when the gate opened within `timeout`.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(_mutex);
        return _signal.wait_for(lock, timeout, [this] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _signal;
    bool _open = false;
};

}  // namespace zelk::core::test
