/*
 * Passes each log line to the installed sink, or to standard error while none is set. One mutex
 * guards both the sink and the writing, so lines from several threads go out one after another.
 */
#include "platform/assetpkg/PackageLog.h"

#include <cstdio>
#include <mutex>

namespace assetpkg {
namespace {

struct State {
    std::mutex mutex;
    PackageLog::Sink sink;
};

State& Get() {
    static auto* state = new State();  // lines may be written during static destruction
    return *state;
}

}  // namespace

void PackageLog::SetSink(Sink sink) {
    auto& state = Get();
    const std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

void PackageLog::Write(Level level, const std::string& line) {
    auto& state = Get();
    const std::lock_guard lock(state.mutex);
    if (state.sink) {
        // Runs with the mutex held, so a sink must not call `Write` or `SetSink` itself.
        state.sink(level, line);
        return;
    }
    const char* tag = level == Level::Error ? "error" : level == Level::Warning ? "warning" : "info";
    std::fprintf(stderr, "[assetpkg %s] %s\n", tag, line.c_str());
}

}  // namespace assetpkg
