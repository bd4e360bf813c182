// Gives the test process a standard input that is a pipe holding `bytes` and kept open,
// as a terminal or a launcher's pipe would be, for the life of the object. A reader that
// waits for more input is released by a watchdog that closes the pipe after `release`
// (so a faulty client cannot hang the test binary); `Released()` says whether it had to.
// The original standard input is restored on destruction.
//
//   test::StdinPipe input("typed secret\n", std::chrono::seconds(5));
//   ... a request that must not read standard input ...
//   EXPECT_EQ(input.Unread(), "typed secret\n");
//
// Construct and destroy on one thread; no other thread may read fd 0 meanwhile except
// the code under test.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace zelk::core::test {

class StdinPipe {
public:
    StdinPipe(const std::string& bytes, std::chrono::milliseconds release) {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("StdinPipe: pipe failed");
        _readEnd = fds[0];
        _writeEnd = fds[1];
        if (write(_writeEnd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("StdinPipe: write failed");
        _savedStdin = dup(STDIN_FILENO);
        dup2(_readEnd, STDIN_FILENO);
        _watchdog = std::thread([this, release] {
            std::unique_lock lock(_mutex);
            if (!_wake.wait_for(lock, release, [this] { return _stopping; }))
                _released = true;
            CloseWriteEnd();
        });
    }
    ~StdinPipe() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _watchdog.join();
        dup2(_savedStdin, STDIN_FILENO);
        close(_savedStdin);
        close(_readEnd);
        clearerr(stdin);
    }
    StdinPipe(const StdinPipe&) = delete;
    StdinPipe& operator=(const StdinPipe&) = delete;

    /// True when the watchdog had to close the pipe: something waited on standard input.
    bool Released() const {
        std::lock_guard lock(_mutex);
        return _released;
    }
    /// What is still in the pipe (read without waiting).
    std::string Unread() {
        const int flags = fcntl(_readEnd, F_GETFL);
        fcntl(_readEnd, F_SETFL, flags | O_NONBLOCK);
        std::string out;
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(_readEnd, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        fcntl(_readEnd, F_SETFL, flags);
        return out;
    }

private:
    void CloseWriteEnd() {  // _mutex held
        if (_writeEnd >= 0)
            close(_writeEnd);
        _writeEnd = -1;
    }

    int _readEnd = -1;
    int _writeEnd = -1;
    int _savedStdin = -1;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    bool _released = false;
    std::thread _watchdog;
};

}  // namespace zelk::core::test
