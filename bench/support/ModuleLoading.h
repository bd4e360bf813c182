// What the benchmarks of code loading share: the launch's load order of the demo's twelve
// code modules, the run-on-load step the hot-update loader takes for each loaded module,
// and a sample taken in a fresh child process (a module name loads once per process).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/coderuntime/CodeRuntime.h"

namespace bench {

/// The demo's code modules in the launch's load order (a wrapper joins the registry
/// loaded before it).
inline const std::vector<std::string> kDemoModules{
    "Zelk.Client",
    "Zelk.Client.SDK",
    "Hotfix",
    "Zelk.Client.SDK.Facebook",
    "Zelk.Client.SDK.Firebase",
    "Zelk.Client.SDK.GooglePlayService",
    "Zelk.Client.SDK.StorePurchase",
    "Zelk.Client.SDK.GooglePlay",
    "Zelk.Client.SDK.Max",
    "Zelk.Client.SDK.AppsFlyer",
    "Zelk.Client.SDK.Zelk",
    "Zelk.Client.SDK.TikTok",
};

/// Invokes the run-on-load methods of a loaded module, as the hot-update loader does.
inline void RunOnLoad(const coderuntime::ModuleInfo& module) {
    for (const coderuntime::TypeInfo* type : module.Types()) {
        for (const coderuntime::MethodInfo* method : type->StaticMethods()) {
            if (coderuntime::CodeRuntime::IsRunOnLoad(*method))
                method->Invoke(nullptr, {});
        }
    }
}

/// Runs `work` in a child process and returns the seconds it took there (negative when
/// the child failed).
inline double SecondsInChild(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (void)!::write(fds[1], &seconds, sizeof seconds);
        ::_exit(0);
    }
    ::close(fds[1]);
    double seconds = -1;
    if (::read(fds[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace bench
