#include "zelk/client/core/log/detail/LogRecordWriter.h"

#include <cstdio>
#include <cstring>

namespace zelk::client::detail {

namespace {

// The writer announcing a change of its file's state on this thread. The announcement
// goes through the engine's log, whose handlers include this writer's: it skips it (the
// file either refuses it or already holds it).
thread_local const LogRecordWriter* t_announcing = nullptr;

}  // namespace

void LogRecordWriter::Open(std::unique_ptr<LogFile> file) {
    std::lock_guard lock(_lock);
    _file = std::move(file);
    _failing = false;
    _dropped = 0;
}

void LogRecordWriter::Close() {
    std::lock_guard lock(_lock);
    _file.reset();
}

void LogRecordWriter::EnableType(engine::LogType type) {
    _enableLogTypes.fetch_or(1U << static_cast<int>(type), std::memory_order_relaxed);
}

bool LogRecordWriter::IsTypeEnabled(engine::LogType type) const {
    const int bit = static_cast<int>(type);
    return bit >= 0 && bit < 32 && ((_enableLogTypes.load(std::memory_order_relaxed) >> bit) & 1U) != 0;
}

std::string LogRecordWriter::LocalDateTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return std::string(text, n);
}

void LogRecordWriter::Write(std::string_view condition, std::string_view stackTrace, engine::LogType type,
                            std::optional<std::time_t> when) {
    if (!IsTypeEnabled(type) || t_announcing == this)
        return;
    std::optional<Notice> notice;
    {
        std::lock_guard lock(_lock);
        if (!_file)
            return;
        const std::time_t now = std::time(nullptr);
        _record.clear();
        AppendRecord(_record, when.value_or(now), type, condition, stackTrace);
        notice = AppendLocked(now);
    }
    if (notice)
        Announce(*notice);
}

void LogRecordWriter::AppendRecord(std::string& into, std::time_t when, engine::LogType type,
                                   std::string_view condition, std::string_view stackTrace) {
    if (when != _recordSecond) {  // one local-time conversion per second, not per record
        _recordSecond = when;
        _recordTime = LocalDateTime(when);
    }
    into += _recordTime;
    into += ' ';
    into += engine::LogTypeName(type);
    into += ' ';
    into += condition;
    into += '\n';
    if (type != engine::LogType::Log) {
        into += stackTrace;
        into += '\n';
    }
}

std::optional<LogRecordWriter::Notice> LogRecordWriter::AppendLocked(std::time_t now) {
    if (!_failing) {
        const int error = _file->Append(_record);
        if (error == 0)
            return std::nullopt;
        _failing = true;
        _dropped = 1;
        _error = error;
        return Notice{engine::LogType::Error, "Log file stopped being written: " + _file->Path() + ": " +
                                                  std::strerror(error) +
                                                  "; records are dropped until it can be written again"};
    }
    // Each record is one more try; the one that gets through is preceded by the count.
    const std::string text = "Log file written again: " + _file->Path() + ": " + std::to_string(_dropped) +
                             " records were dropped (" + std::strerror(_error) + ")";
    std::string both;
    AppendRecord(both, now, engine::LogType::Warning, text, engine::Debug::StackTrace(1));
    both += _record;
    if (_file->Append(both) != 0) {
        ++_dropped;
        return std::nullopt;
    }
    _failing = false;
    _dropped = 0;
    return Notice{engine::LogType::Warning, text};
}

void LogRecordWriter::Announce(const Notice& notice) const {
    {
        struct Announcing {
            const LogRecordWriter* outer = t_announcing;
            explicit Announcing(const LogRecordWriter* writer) { t_announcing = writer; }
            ~Announcing() { t_announcing = outer; }
        } announcing(this);
        if (notice.type == engine::LogType::Error) {
            engine::Debug::LogError(notice.text);
        } else {
            engine::Debug::LogWarning(notice.text);
        }
    }
    // The engine's log echoes to the console only when its echo is on; this must be seen.
    if (!engine::Debug::ConsoleEnabled()) {
        // Appended piece by piece: GCC 12 warns (-Wrestrict) on "[" + std::string(...) chains.
        std::string line = "[";
        line += engine::LogTypeName(notice.type);
        line += "] ";
        line += notice.text;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace zelk::client::detail
