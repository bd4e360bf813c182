// The static logging facade of the core library: five levels, a per-level on/off mask
// and one replaceable sink through which every enabled record passes.
//
//   Log::Info("connected");                 // [2024-05-01 13:02:03.004][Info][Net.cpp:12]connected
//   Log::Exception("load failed: ", error); // text + error text form + "\n" + stack trace
//
// Thread affinity: every level method may be called from any thread. `LogWithLevel` is a
// plain replaceable callback: replace it during start-up, before other threads log.
// The mask is atomic, but changing it is not ordered with records in flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace zelk::core {

enum class ELogLevel : int32_t {
    Error = 0,
    Exception = 1,
    Warning = 2,
    Info = 3,
    Debug = 4,
};

/// The level's name: "Error", "Exception", "Warning", "Info", "Debug".
std::string_view ToString(ELogLevel level);

class Log {
public:
    /// The sink: (level, text, skipFrames, call site). The call site is where the level
    /// method was called; `skipFrames` is passed through unchanged for sinks that walk
    /// the stack themselves.
    using Sink = std::function<void(ELogLevel, std::string_view, int, const std::source_location&)>;
    /// Receives every enabled record; `DefaultSink` until replaced. An empty function drops
    /// every record.
    static Sink LogWithLevel;

    /// A Debug record of `text`, when that level is enabled. `skipFrames` and `where` are
    /// for the sink; leave them at their defaults.
    static void Debug(std::string_view text, int skipFrames = 1,
                      std::source_location where = std::source_location::current());
    /// An Info record of `text`, when that level is enabled.
    static void Info(std::string_view text, int skipFrames = 1,
                     std::source_location where = std::source_location::current());
    /// A Warning record of `text`, when that level is enabled.
    static void Warning(std::string_view text, int skipFrames = 1,
                        std::source_location where = std::source_location::current());
    /// An Error record of `text`, when that level is enabled.
    static void Error(std::string_view text, int skipFrames = 1,
                      std::source_location where = std::source_location::current());

    /// text + the error's text form (type, message, inner errors) + "\n" + its stack trace.
    static void Exception(const std::exception& ex, int skipFrames = 1,
                          std::source_location where = std::source_location::current());
    /// An Exception record: `text`, then the error text form and stack trace of `ex`.
    static void Exception(std::string_view text, const std::exception& ex, int skipFrames = 1,
                          std::source_location where = std::source_location::current());
    /// An Exception record of the error `ex` holds, as for a std::exception.
    static void Exception(const std::exception_ptr& ex, int skipFrames = 1,
                          std::source_location where = std::source_location::current());
    /// An Exception record: `text`, then the error `ex` holds.
    static void Exception(std::string_view text, const std::exception_ptr& ex, int skipFrames = 1,
                          std::source_location where = std::source_location::current());

    /// Enables every level up to and including `level`, disables the rest.
    static void SetLogLevel(ELogLevel level);
    /// Turns records of `level` on; other levels keep their state.
    static void EnableLogLevel(ELogLevel level);
    /// Turns records of `level` off; other levels keep their state.
    static void DisableLogLevel(ELogLevel level);
    /// True when records of `level` reach the sink (every level is enabled at start).
    static bool IsLogEnabled(ELogLevel level);

    /// The default sink: one prefixed line to standard output.
    static void DefaultSink(ELogLevel level, std::string_view text, int skipFrames,
                            const std::source_location& where);

    /// The default sink's prefix, "[yyyy-MM-dd HH:mm:ss.fff][Level][File.cpp:12]", in
    /// local time. Exposed for tests and for sinks that want the same prefix.
    static std::string FormatPrefix(ELogLevel level, const std::source_location& where);

private:
    static void Write(ELogLevel level, std::string_view text, int skipFrames,
                      const std::source_location& where);
    static std::atomic<int32_t> _logOpenFlag;
};

}  // namespace zelk::core
