// A private virtual X display for window tests and benchmarks: starts Xvfb on a display
// number it picks itself (-displayfd), points DISPLAY at it, and stops it when it goes.
// `Ok()` is false, with the reason in `Error()`, when Xvfb is not installed or does not
// start within five seconds; callers skip then.
//
//   static XvfbDisplay display;
//   if (!display.Ok()) GTEST_SKIP() << display.Error();
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace zelk::test {

class XvfbDisplay {
public:
    explicit XvfbDisplay(std::string screen = "1280x720x24") {
        int fds[2];
        if (pipe(fds) != 0) {
            _error = "Xvfb: no pipe";
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd,    "-screen", "0",
                                      screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            _pid = -1;
            _error = "Xvfb is not installed (the xvfb package); window tests are skipped";
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 5000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            _error = "Xvfb did not start within 5 seconds; window tests are skipped";
            return;
        }
        _display = ":" + number;
        setenv("DISPLAY", _display.c_str(), 1);
    }
    ~XvfbDisplay() { Stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool Ok() const { return !_display.empty() && _pid > 0; }
    const std::string& Error() const { return _error; }
    const std::string& Name() const { return _display; }

    /// Ends the server (the display goes away).
    void Stop() {
        if (_pid <= 0)
            return;
        kill(_pid, SIGTERM);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        _display.clear();
    }

private:
    pid_t _pid = -1;
    std::string _display;
    std::string _error;
};

}  // namespace zelk::test
