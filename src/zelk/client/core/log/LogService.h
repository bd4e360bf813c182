// The log service: copies every record of the engine's log into a text file in the
// persistent data folder ("zelk.log", with one ".backup" of the previous file), and
// uploads the newest part of backup-then-current to the log upload endpoint, raw through
// HttpUtils or zipped through an engine web request with progress.
//
//   Engine::CreateModule<LogService>();                         // first module of the launch
//   co_await LogService::Instance()->UploadLog(accountId);     // raw body
//   Engine::StartRoutine(LogService::Instance()->DoUpLoadLog(accountId, onProgress));
//
// Each record is one line "<MM/dd/yyyy HH:mm:ss> <Type> <condition>" (local time), then
// the stack trace on the following line(s) for every type but plain "Log", written with
// one system call so nothing waits in a buffer. A record is written whole or not at all;
// when the file stops taking records (disk full, file size limit) that is said once on the
// engine's error log and the console, and when it takes them again a warning, in the file
// too, says how many were dropped. Rotation happens only at creation: a file of at least
// `LogFileMaxSize` bytes becomes the backup.
//
// Thread affinity: the engine calls the record handler on the thread that logged; records are
// serialised by a lock, so any thread may log. The other members belong to the main
// thread; `CompressByteArrayAsync` works on a worker thread.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/Routine.h"
#include "zelk/client/core/log/detail/LogRecordWriter.h"
#include "zelk/client/core/log/detail/StartupLogBuffer.h"
#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"
#include "zelk/core/log/Log.h"

namespace engine {
class WebRequest;
}

namespace zelk::client {

class LogService : public ModuleSingleton<LogService>, public IModule {
public:
    /// The most log bytes an upload sends (20 MiB); a larger `UploadMaxSize` is cut to it.
    static constexpr int64_t MaxUploadSize = 20971520;
    /// The log file's default size limit (500 MiB).
    static constexpr int64_t DefaultLogFileMaxSize = 524288000;
    /// The default limit of `DecompressByteArray`: 64 MiB, over three times the largest
    /// upload.
    static constexpr uint64_t MaxDecompressedSize = 64ull * 1024 * 1024;

    /// What `OnCreate` takes; an empty any stands for these defaults.
    class CreateParam {
    public:
        /// The file's name under `Application::PersistentDataPath()`; the backup adds ".backup".
        std::string LogFileName = "zelk.log";
        /// Bytes. A file at least this long when the service opens it is moved over the
        /// backup and a new one started; 0 or less is logged and replaced by the default.
        int64_t LogFileMaxSize = DefaultLogFileMaxSize;
        /// Bytes: an upload sends the newest this many of the file; above `MaxUploadSize`
        /// it is logged and cut to that.
        int64_t UploadMaxSize = MaxUploadSize;
        /// Which engine records reach the file: Error keeps errors and asserts, Exception
        /// adds exceptions, Warning adds warnings, Info and Debug keep everything.
        core::ELogLevel LogLevel = core::ELogLevel::Info;
        /// "https://<build setting LogUploadHost>/upload.php" (`DefaultUploadLogUrl`).
        std::string UploadLogUrl = DefaultUploadLogUrl();
        /// Whether the routine upload zips the content (entry "data.bin") before sending it.
        bool IsZipLog = true;
    };

    /// The default upload endpoint, from the build setting "LogUploadHost"; its scheme is
    /// https unless the build setting "LogUploadScheme" is "http".
    static std::string DefaultUploadLogUrl();

    /// How many records `BufferEarlyRecords` keeps unless told otherwise.
    static constexpr size_t DefaultEarlyRecordCapacity = 1000;
    /// Keeps the engine log's records from now until a log service opens its file, which
    /// then writes them right after its two opening lines, with their own times. At most
    /// `capacity` records (and 1 MiB of text) are kept, the newest; when older ones had to
    /// go, a warning line says how many. An application calls this first thing, so the
    /// records of its start-up (build settings, start-up hooks, records through `Log`
    /// once its engine sink is installed) reach the file. Does nothing when already
    /// keeping. Any thread; a record made on another thread while the service opens may
    /// be written twice, never lost.
    static void BufferEarlyRecords(size_t capacity = DefaultEarlyRecordCapacity);

    LogService() = default;
    ~LogService() override;

    /// Takes an empty any (defaults) or a `CreateParam`; opens (and when due rotates) the
    /// log file, writes the records kept since `BufferEarlyRecords` and starts copying
    /// engine records. Throws IOException when the file cannot be opened or rotated (the
    /// kept records then stay kept), ArgumentException for a parameter of another type.
    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override {}
    /// Closes the file; later engine records are ignored.
    void OnDestroy() override;

    /// Replaces the upload URL; an empty one is refused with an error line.
    void SetUpLoadUrl(std::string_view url);
    /// Replaces the upload limit as given.
    void SetUploadMaxSize(int64_t size);

    /// POSTs the newest log content, raw, with a 10-second time-out; completes when the
    /// upload has finished (the outcome is only logged).
    async::Task<> UploadLog(std::string accountId = "");
    /// The routine form: PUTs the content (zipped as "data.bin" when `IsZipLog`) with a
    /// 10-second time-out, reporting upload progress 0..1 every frame. Start it with
    /// `Engine::StartRoutine`. Exactly one of `onSuccess` and `onFail` is called: a failure
    /// before the transfer (unreadable log, device facts of the query unavailable) calls
    /// `onFail` at once. Everything it needs is taken when it starts, so it does not
    /// depend on the service afterwards.
    engine::Routine DoUpLoadLog(std::string accountId = "", std::function<void(float)> onUpdate = {},
                                std::function<void()> onSuccess = {}, std::function<void()> onFail = {});

    /// A ZIP archive of one DEFLATE (level 9) entry named `entryName`, timed now.
    static std::vector<uint8_t> CompressByteArray(std::span<const uint8_t> inputBytes,
                                                  const std::string& entryName = "data.bin");
    /// The same on a worker thread.
    static async::Task<std::vector<uint8_t>> CompressByteArrayAsync(std::vector<uint8_t> inputBytes,
                                                                    std::string entryName = "user.log");
    /// The first entry's bytes, nullopt for an archive without entries. Throws
    /// FormatException for bytes that are not a ZIP archive, for an entry larger than
    /// `maxSize` bytes, and for one whose header lies about its size; memory grows with
    /// the data really inflated, not with what the header claims.
    static std::optional<std::vector<uint8_t>> DecompressByteArray(std::span<const uint8_t> zipBytes,
                                                                   uint64_t maxSize = MaxDecompressedSize);

private:
    std::string GetLogPath() const;
    std::string GetBackupLogPath() const;
    void EnableLogType(engine::LogType type);
    bool IsLogTypeEnabled(engine::LogType type) const;
    std::string GetUploadUrl(std::string_view accountId) const;
    /// Writes the records kept before the file opened.
    void WriteEarlyRecords(const detail::StartupLogBuffer::Kept& kept);
    /// The newest part of backup-then-current, at most the upload limit; nullopt (logged)
    /// when it cannot be read.
    std::optional<std::vector<uint8_t>> LoadUploadLogContent() const;
    void ReadUploadContent(std::vector<uint8_t>& content) const;
    /// The PUT request of `DoUpLoadLog`, not yet sent; null when there is no content.
    std::shared_ptr<engine::WebRequest> MakeUploadRequest(std::string_view accountId) const;

    std::string _logFileName;
    int64_t _logFileMaxSize = 0;
    int64_t _uploadMaxSize = 0;
    std::string _uploadLogUrl;
    bool _isZipLog = true;
    /// The enabled types and the open file, shared with the engine log handler.
    std::shared_ptr<detail::LogRecordWriter> _logStreamWriter = std::make_shared<detail::LogRecordWriter>();
    int _logHandler = 0;
};

}  // namespace zelk::client
