// The part of the log service that the engine's log handler reaches: the enabled record
// types, the open log file and the formatting of one record. The handler holds it by a
// shared pointer, so a record delivered on another thread while the service closes or is
// freed finds a closed writer instead of a dead service.
//
// Thread safety: `Write` may run on any thread at once with everything else; `Open`,
// `Close` and `File` belong to the service's thread (the main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/engine/Debug.h"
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
    /// but plain records, appended with one write. Does nothing for a disabled type or a
    /// closed file; a refused write (full disk) loses that record only.
    void Write(std::string_view condition, std::string_view stackTrace, engine::LogType type);

    /// Local time as "MM/dd/yyyy HH:mm:ss".
    static std::string LocalDateTime(std::time_t seconds);

private:
    std::atomic<uint32_t> _enableLogTypes{0};
    std::mutex _lock;  // the file reference and the buffers below
    std::unique_ptr<LogFile> _file;
    std::string _record;
    std::time_t _recordSecond = -1;
    std::string _recordTime;
};

}  // namespace zelk::client::detail
