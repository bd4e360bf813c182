// The part of the log service that the engine's log handler reaches: the enabled record
// types, the open log file and the formatting of one record. The handler holds it by a
// shared pointer, so a record delivered on another thread while the service closes or is
// freed finds a closed writer instead of a dead service.
//
// When the file refuses a record (disk full, file size limit), the writer says so once
// on the engine's error log and the console, drops records while the file keeps refusing
// them (each later record is one more try), and when a record is written again it first
// writes a warning line saying how many were dropped, and says the same once on the
// engine's log. Its own notices never come back into the file through the engine's log.
//
// Thread affinity: `Write` may run on any thread at once with everything else; `Open`,
// `Close` and `File` belong to the service's thread (the main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/app/Debug.h"
#include "zelk/client/core/log/detail/LogFile.h"

namespace zelk::client::detail {

class LogRecordWriter {
public:
    void Open(std::unique_ptr<LogFile> file);
    /// Closes the file; later records are dropped.
    void Close();
    /// The open file, or null once closed.
    const LogFile* File() const { return _file.get(); }

    void EnableType(engine::LogType type);
    bool IsTypeEnabled(engine::LogType type) const;

    /// "<MM/dd/yyyy HH:mm:ss> <Type> <condition>\n", then "<stackTrace>\n" for every type
    /// but plain records, appended with one write; the time is `when`, now by default.
    /// Does nothing for a disabled type or a closed file.
    void Write(std::string_view condition, std::string_view stackTrace, engine::LogType type,
               std::optional<std::time_t> when = std::nullopt);

    /// Local time as "MM/dd/yyyy HH:mm:ss".
    static std::string LocalDateTime(std::time_t seconds);

private:
    struct Notice {
        engine::LogType type;
        std::string text;
    };
    /// Appends `_record` (lock held); the notice to announce when the file's state changed.
    std::optional<Notice> AppendLocked(std::time_t now);
    void AppendRecord(std::string& into, std::time_t when, engine::LogType type, std::string_view condition,
                      std::string_view stackTrace);
    /// On the engine's log (not back into this file) and on the console.
    void Announce(const Notice& notice) const;

    std::atomic<uint32_t> _enableLogTypes{0};
    std::mutex _lock;  // the file reference, the failure state and the buffers below
    std::unique_ptr<LogFile> _file;
    bool _failing = false;
    int64_t _dropped = 0;  // records refused since the file began failing
    int _error = 0;        // the error that began the failure
    std::string _record;
    std::time_t _recordSecond = -1;
    std::string _recordTime;
};

}  // namespace zelk::client::detail
