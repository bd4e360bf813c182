/*
 * Routes the log facade's records into the engine's log. Start-up installs the sink, which writes
 * at once on the main thread and otherwise queues a task that calls the same sink again there.
 */
#include "zelk/client/core/log/LogImplement.h"

#include <string>

#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "zelk/client/core/services/MainThreadTaskService.h"

namespace zelk::client {

using core::ELogLevel;

// Runs first among the start-up hooks, so the records of every later hook reach the
// engine's log.
const InitializeOnLoad::Registration LogImplement::_registration{"zelk::client::LogImplement",
                                                                 &LogImplement::InitOnRuntime, -1000};

void LogImplement::InitOnRuntime() {
    core::Log::LogWithLevel = &LogImplement::LogWithLevel;
}

void LogImplement::LogWithLevel(ELogLevel level, std::string_view text, int, const std::source_location&) {
    if (IsMainThread()) {
        Write(level, text);
    } else {
        MoveToMainThread(level, text);
    }
}

// The task service's answer takes precedence once it exists; until then the frame loop's thread
// binding decides.
bool LogImplement::IsMainThread() {
    if (const auto* service = MainThreadTaskService::TryGetInstance())
        return service->IsMainThread();
    return engine::FrameLoop::IsMainThread();
}

// The text is copied into the task because the caller's view may be gone when it runs. The task
// re-enters LogWithLevel, which then takes the direct branch; the location passed is empty because
// the sink ignores it.
void LogImplement::MoveToMainThread(ELogLevel level, std::string_view text) {
    auto write = [level, record = std::string(text)] {
        LogWithLevel(level, record, 0, std::source_location{});
    };
    if (auto* service = MainThreadTaskService::TryGetInstance()) {
        service->AddTask(std::move(write));
    } else {
        engine::FrameLoop::MainDispatcher().Post(std::move(write));
    }
}

void LogImplement::Write(ELogLevel level, std::string_view text) {
    switch (level) {
        case ELogLevel::Error:
        case ELogLevel::Exception:
            engine::Debug::LogError(text);
            break;
        case ELogLevel::Warning:
            engine::Debug::LogWarning(text);
            break;
        case ELogLevel::Info:
        case ELogLevel::Debug:
            engine::Debug::Log(text);
            break;
    }
}

}  // namespace zelk::client
