// The engine sink of the log facade: installed before the first scene (an
// InitializeOnLoad hook), it hands every record that passes the facade's level mask to
// the engine's log on the main thread, without prefix (the engine adds its own stack
// information; the log service adds time and type when it writes the file).
// Error and Exception go to the engine's error log, Warning to its warning log, Info
// and Debug to its plain log.
//
// Thread affinity: the sink may be called from any thread. A record made off the main thread is
// queued on MainThreadTaskService and written during its next frame update, in queue
// order. Before that service exists, a record on the thread bound to the frame loop is
// written at once, and one from another thread is posted to the frame loop's main
// dispatcher and written with its other posted work (between frames or at the start of
// the next one), so nothing is lost.
#pragma once

#include <source_location>
#include <string_view>

#include "zelk/client/initlizers/InitializeOnLoad.h"
#include "zelk/core/log/Log.h"

namespace zelk::client {

class LogImplement {
public:
    /// The sink installed as Log::LogWithLevel; `skipFrames` and `where` are ignored.
    static void LogWithLevel(core::ELogLevel level, std::string_view text, int skipFrames,
                             const std::source_location& where);

private:
    /// The start-up hook: sets Log::LogWithLevel to the sink.
    static void InitOnRuntime();
    static void Write(core::ELogLevel level, std::string_view text);
    static bool IsMainThread();
    static void MoveToMainThread(core::ELogLevel level, std::string_view text);

    static const InitializeOnLoad::Registration _registration;
};

}  // namespace zelk::client
