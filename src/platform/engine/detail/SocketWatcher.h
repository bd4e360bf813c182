// `SocketWatcher`: a thread that waits until one of a set of descriptors is ready and then
// calls its callback once. The owner gives it the set to wait on (`Watch`) after each step
// of its own I/O, and takes it away (`Watch({})`) when nothing is left to wait for; each
// set given is reported at most once, so the owner decides when to look again.
//
//   detail::SocketWatcher watcher([] { main.Post([] { Pump(); }); });
//   watcher.Watch({{fd, POLLIN, 0}});      // the callback runs once fd is readable
//
// The thread only polls the descriptors: it reads and writes nothing on them. A descriptor
// closed meanwhile reports as ready (a spurious call is harmless: the owner looks and
// finds nothing). Thread affinity: `Watch` and the destructor from the owner's thread; the
// callback runs on the watcher's thread, never after `Watch({})` or the destructor has
// returned.
#pragma once

#include <poll.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::detail {

class SocketWatcher {
public:
    explicit SocketWatcher(std::function<void()> onReady);
    ~SocketWatcher();
    SocketWatcher(const SocketWatcher&) = delete;
    SocketWatcher& operator=(const SocketWatcher&) = delete;

    /// Replaces the descriptors waited on; an empty set waits on nothing. With
    /// `timeoutMs` of 0 or more, that much time passing counts as ready too (the owner's
    /// own timer), also with no descriptor.
    void Watch(std::vector<pollfd> descriptors, int timeoutMs = -1);

private:
    void Run();
    void Interrupt();

    std::function<void()> _onReady;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<pollfd> _descriptors;  // guarded by _mutex
    int _timeoutMs = -1;               // guarded by _mutex; -1: none
    unsigned _generation = 0;          // guarded by _mutex; one per Watch
    bool _stop = false;                // guarded by _mutex
    int _interrupt[2] = {-1, -1};      // a pipe that ends a poll in progress
    std::thread _thread;
};

}  // namespace engine::detail
