#include "zelk/client/core/log/detail/LogRecordWriter.h"

namespace zelk::client::detail {

void LogRecordWriter::Open(std::unique_ptr<LogFile> file) {
    std::lock_guard lock(_lock);
    _file = std::move(file);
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

void LogRecordWriter::Write(std::string_view condition, std::string_view stackTrace, engine::LogType type) {
    if (!IsTypeEnabled(type))
        return;
    std::lock_guard lock(_lock);
    if (!_file)
        return;
    const std::time_t now = std::time(nullptr);
    if (now != _recordSecond) {  // one local-time conversion per second, not per record
        _recordSecond = now;
        _recordTime = LocalDateTime(now);
    }
    _record.clear();
    _record += _recordTime;
    _record += ' ';
    _record += engine::LogTypeName(type);
    _record += ' ';
    _record += condition;
    _record += '\n';
    if (type != engine::LogType::Log) {
        _record += stackTrace;
        _record += '\n';
    }
    (void)_file->Append(_record);
}

}  // namespace zelk::client::detail
