/*
 * Runs a program with fork and exec, and follows it by polling waitpid and reading its output
 * files. The child's end can be collected only once, so Running stores the exit code in _status
 * and the other methods go by that. A _status of 0 or more means the child has ended and been
 * collected; a _pid of -1 means there is nothing left to signal.
 */
#include "testkit/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zelk::core::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // The raw pointers refer into the strings of argv, so argv must not change after this loop.
    // The closing null is what execv needs to find the end of the list.
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string out = _dir.File("stdout");
    const std::string err = _dir.File("stderr");
    _pid = ::fork();
    if (_pid < 0)
        throw std::runtime_error("fork failed");
    // Only the child enters this branch. If execv returns, the program could not be started, and
    // _exit(127) ends the child without running the parent's exit handlers; Wait then returns 127.
    if (_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(program.c_str(), raw.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    // Running also collects a child that has already ended, so the kill and the blocking wait are
    // only for one still alive.
    if (Running()) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
}

bool ChildProcess::Running() {
    if (_status >= 0 || _pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
        // An exit code is stored as it is and a signal as 128 plus its number, so SIGKILL (9)
        // gives 137.
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

bool ChildProcess::WaitForOutput(std::string_view text, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Stdout().find(text) != std::string::npos)
            return true;
        // The child may write and exit between the read above and this check, so the output is
        // read once more before giving up. The const_cast is needed because Running stores the
        // status.
        if (const_cast<ChildProcess*>(this)->Running() == false)
            return Stdout().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ChildProcess::Signal(int signal) const {
    // Guards against signalling a collected pid, which the system may have reused, and against
    // kill with -1, which addresses every process the caller may signal.
    if (_pid > 0 && _status < 0)
        ::kill(_pid, signal);
}

int ChildProcess::Wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running()) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            // Leaves the object in its ended state: Running is false, Signal and the destructor do
            // nothing more, and another Wait returns -1 again.
            _status = -1;
            _pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return _status;
}

}  // namespace zelk::core::test
