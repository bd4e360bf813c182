// A program run as a child process for a test: its standard output and error go to files
// of a scratch folder, its exit is waited for with a time limit (after which it is killed),
// and signals can be sent to it. Standard input is /dev/null.
//
//   ChildProcess p(launcher, {"--version"});
//   EXPECT_EQ(p.Wait(10), 0);
//   EXPECT_EQ(p.Stdout(), "zelk-launcher 1.0.0\n");
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "testkit/ScratchDir.h"

namespace zelk::core::test {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Waits until standard output holds `text`; false after `seconds` or once the child ended.
    bool WaitForOutput(std::string_view text, double seconds) const;
    void Signal(int signal) const;
    /// The exit status (128 + the signal for a child ended by a signal); -1 when it did not
    /// end within `seconds` (it is then killed).
    int Wait(double seconds);
    bool Running();

    std::string Stdout() const { return ScratchDir::ReadText(_dir.File("stdout")); }
    std::string Stderr() const { return ScratchDir::ReadText(_dir.File("stderr")); }

private:
    ScratchDir _dir;
    pid_t _pid = -1;
    int _status = -1;
};

}  // namespace zelk::core::test
