// The engine's log: five record types, console output, and one event that receives
// every record (the framework's log service subscribes to it to write the log file).
//
//   engine::Debug::LogWarning("low memory");
//   int id = engine::Debug::AddLogHandler([](const std::string& condition,
//                                            const std::string& stackTrace, engine::LogType type) {...});
//
// Thread affinity: every member may be called from any thread. Handlers run on the thread
// that logged, in the order they were added; a handler added or removed while a record
// is delivered takes effect from the next record. A throwing handler is skipped.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType : int {
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

/// "Error", "Assert", "Warning", "Log", "Exception".
std::string_view LogTypeName(LogType type);

class Debug {
public:
    /// Receives each record: its text (`condition`), its stack trace (empty for `Log`) and its type. Runs on
    /// the logging thread.
    using LogHandler =
        std::function<void(const std::string& condition, const std::string& stackTrace, LogType)>;

    /// A record of type Log, without a stack trace.
    static void Log(std::string_view message);
    /// A record of type Warning, with the caller's stack trace.
    static void LogWarning(std::string_view message);
    /// A record of type Error, with the caller's stack trace.
    static void LogError(std::string_view message);
    /// A record of type Assert, with the caller's stack trace.
    static void LogAssertion(std::string_view message);
    /// condition = "<type>: <message>", stack trace = the place of this call.
    static void LogException(const std::exception& error);
    /// As `LogException(const std::exception&)` for the error held by `error`; null logs nothing.
    static void LogException(const std::exception_ptr& error);
    /// An error already rendered by the caller (its text form and its own stack trace).
    static void LogException(std::string_view condition, std::string_view stackTrace);

    /// Subscribes to every record; returns an id for `RemoveLogHandler`.
    static int AddLogHandler(LogHandler handler);
    /// Unsubscribes the handler with that id; an unknown id does nothing. A delivery already under way on
    /// another thread may still call it once.
    static void RemoveLogHandler(int id);

    /// Console echo of records (standard output; errors and exceptions to standard error).
    static void SetConsoleEnabled(bool enabled);
    /// Whether records are echoed to the console.
    static bool ConsoleEnabled();

    /// The current call stack as text, one frame per line, without the `skip` innermost
    /// frames of the caller.
    static std::string StackTrace(int skip = 1);

private:
    static void Write(LogType type, std::string_view condition, const std::string& stackTrace);
};

}  // namespace engine
