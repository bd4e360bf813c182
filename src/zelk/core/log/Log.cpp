/*
 * Turns calls on the level methods into records and hands them to the replaceable sink
 * LogWithLevel. Each level method funnels into Write, which tests the level's bit in an atomic
 * mask before it calls the sink. The Exception overloads that build text test the same bit first,
 * so a disabled level costs no formatting. Mask and sink are static, so a change to either affects
 * the whole program.
 */
#include "zelk/core/log/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "zelk/core/base/Exception.h"

namespace zelk::core {
namespace {

// Bit n stands for the level with value n, so the five ones cover Error (0) to Debug (4). A new
// level needs another bit here to be on at start.
constexpr int32_t kAllLevelsEnabled = 0b11111;

// Returns a view into `path`, so the path must outlive the result. For "a/b/Net.cpp" the last
// slash is at index 3 and the view starts at 4, "Net.cpp". A null path becomes "", because a
// string_view must not be built from null.
std::string_view FileName(const char* path) {
    std::string_view p = path != nullptr ? path : "";
    const auto slash = p.find_last_of('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

void AppendPrefix(std::string& out, ELogLevel level, const std::source_location& where) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Milliseconds since the epoch modulo 1000 leave the part within the current second, taken
    // from the same `now` as the seconds so the two agree.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d.%03d][", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    out += stamp;
    out += ToString(level);
    out += "][";
    out += FileName(where.file_name());
    out += ':';
    out += std::to_string(where.line());
    out += ']';
}

}  // namespace

std::string_view ToString(ELogLevel level) {
    switch (level) {
        case ELogLevel::Error:
            return "Error";
        case ELogLevel::Exception:
            return "Exception";
        case ELogLevel::Warning:
            return "Warning";
        case ELogLevel::Info:
            return "Info";
        case ELogLevel::Debug:
            return "Debug";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Unknown";
}

Log::Sink Log::LogWithLevel = &Log::DefaultSink;
std::atomic<int32_t> Log::_logOpenFlag{kAllLevelsEnabled};

void Log::Write(ELogLevel level, std::string_view text, int skipFrames, const std::source_location& where) {
    if (!IsLogEnabled(level))
        return;
    // Calling an empty std::function would throw std::bad_function_call, so an empty sink drops
    // the record here.
    if (LogWithLevel)
        LogWithLevel(level, text, skipFrames, where);
}

void Log::Debug(std::string_view text, int skipFrames, std::source_location where) {
    // `where` is passed on explicitly in each wrapper; it holds the location of the caller, which
    // the sink prints.
    Write(ELogLevel::Debug, text, skipFrames, where);
}
void Log::Info(std::string_view text, int skipFrames, std::source_location where) {
    Write(ELogLevel::Info, text, skipFrames, where);
}
void Log::Warning(std::string_view text, int skipFrames, std::source_location where) {
    Write(ELogLevel::Warning, text, skipFrames, where);
}
void Log::Error(std::string_view text, int skipFrames, std::source_location where) {
    Write(ELogLevel::Error, text, skipFrames, where);
}

void Log::Exception(const std::exception& ex, int skipFrames, std::source_location where) {
    Exception("", ex, skipFrames, where);
}

namespace {

// text + the error's text form + "\n" + its stack trace.
template <class Error>
std::string ExceptionRecord(std::string_view text, const Error& ex) {
    std::string record(text);
    record += ExceptionText(ex);
    record += '\n';
    record += ExceptionStackTrace(ex);
    return record;
}

}  // namespace

void Log::Exception(std::string_view text, const std::exception& ex, int skipFrames,
                    std::source_location where) {
    // Write repeats this test, but by then ExceptionRecord would already have built the error text
    // and stack trace.
    if (!IsLogEnabled(ELogLevel::Exception))
        return;
    Write(ELogLevel::Exception, ExceptionRecord(text, ex), skipFrames, where);
}

void Log::Exception(const std::exception_ptr& ex, int skipFrames, std::source_location where) {
    Exception("", ex, skipFrames, where);
}

void Log::Exception(std::string_view text, const std::exception_ptr& ex, int skipFrames,
                    std::source_location where) {
    if (!IsLogEnabled(ELogLevel::Exception))
        return;
    Write(ELogLevel::Exception, ExceptionRecord(text, ex), skipFrames, where);
}

void Log::SetLogLevel(ELogLevel level) {
    // With Warning (2), bits 0 to 2 are set and bits 3 and 4 cleared, giving 0b00111. Each bit
    // changes in its own atomic step, so another thread may log while the mask is half changed.
    for (int v = 0; v <= static_cast<int>(ELogLevel::Debug); ++v) {
        if (static_cast<int>(level) < v) {
            DisableLogLevel(static_cast<ELogLevel>(v));
        } else {
            EnableLogLevel(static_cast<ELogLevel>(v));
        }
    }
}

void Log::EnableLogLevel(ELogLevel level) {
    // The modulo keeps the shift below the 32-bit width, since a larger shift is undefined. The
    // atomic or leaves the bits of other levels intact even when two threads change the mask at
    // once.
    _logOpenFlag.fetch_or(int32_t{1} << (static_cast<uint32_t>(level) % 32), std::memory_order_relaxed);
}

void Log::DisableLogLevel(ELogLevel level) {
    // For Info (3) the inverted mask clears only bit 3, so 0b11111 becomes 0b10111.
    _logOpenFlag.fetch_and(~(int32_t{1} << (static_cast<uint32_t>(level) % 32)), std::memory_order_relaxed);
}

bool Log::IsLogEnabled(ELogLevel level) {
    // The shift binds tighter than `&`, so the level's bit moves to position 0 before it is
    // masked. With 0b10111 and Info, shifting by 3 gives 0b10, whose lowest bit is 0: disabled.
    return (_logOpenFlag.load(std::memory_order_relaxed) >> (static_cast<uint32_t>(level) % 32) & 1) != 0;
}

std::string Log::FormatPrefix(ELogLevel level, const std::source_location& where) {
    std::string out;
    AppendPrefix(out, level, where);
    return out;
}

void Log::DefaultSink(ELogLevel level, std::string_view text, int, const std::source_location& where) {
    // One builder per thread, reused for every record of that thread.
    thread_local std::string builder;
    // clear() keeps the string's storage in practice, so later records of this thread seldom
    // allocate.
    builder.clear();
    AppendPrefix(builder, level, where);
    builder += text;
    builder += '\n';
    // Prefix, text and newline go out in one fwrite call, which locks the stream, so lines of
    // different threads do not mix.
    std::fwrite(builder.data(), 1, builder.size(), stdout);
    std::fflush(stdout);
}

}  // namespace zelk::core
