#include "platform/engine/detail/SocketWatcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace engine::detail {

SocketWatcher::SocketWatcher(std::function<void()> onReady) : _onReady(std::move(onReady)) {
    if (::pipe2(_interrupt, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "SocketWatcher: pipe2");
    _thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "zelk-web-watch");
        Run();
    });
}

SocketWatcher::~SocketWatcher() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _changed.notify_one();
    Interrupt();
    _thread.join();
    ::close(_interrupt[0]);
    ::close(_interrupt[1]);
}

void SocketWatcher::Watch(std::vector<pollfd> descriptors, int timeoutMs) {
    {
        std::lock_guard lock(_mutex);
        _descriptors = std::move(descriptors);
        _timeoutMs = timeoutMs;
        ++_generation;
    }
    _changed.notify_one();
    Interrupt();  // a poll on the previous set ends and takes this one
}

void SocketWatcher::Interrupt() {
    const char byte = 1;
    (void)!::write(_interrupt[1], &byte, 1);  // a full pipe already interrupts
}

void SocketWatcher::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [&] { return _stop || !_descriptors.empty() || _timeoutMs >= 0; });
        if (_stop)
            return;
        std::vector<pollfd> waiting = _descriptors;
        const int timeoutMs = _timeoutMs;
        const unsigned generation = _generation;
        lock.unlock();
        waiting.push_back({_interrupt[0], POLLIN, 0});
        const int n = ::poll(waiting.data(), waiting.size(), timeoutMs);
        if (waiting.back().revents != 0) {
            char drain[64];
            while (::read(_interrupt[0], drain, sizeof drain) > 0) {
            }
        }
        bool ready = n == 0 && timeoutMs >= 0;  // the owner's time came
        for (std::size_t i = 0; n > 0 && i + 1 < waiting.size(); ++i)
            ready = ready || waiting[i].revents != 0;
        lock.lock();
        // Reported under the lock: once `Watch` has returned, a report of the set it
        // replaced cannot come any more.
        if (ready && generation == _generation && !_stop) {
            _descriptors.clear();  // once per set: the owner gives the next one
            _timeoutMs = -1;
            _onReady();
        }
    }
}

}  // namespace engine::detail
