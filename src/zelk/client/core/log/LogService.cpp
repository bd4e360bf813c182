/*
 * Keeps a size-limited log file of the engine's records and uploads its tail on request. OnCreate
 * opens the writer, hooks it to the engine's log and then adds the records buffered before
 * start-up; OnDestroy undoes this in reverse. Both upload paths read the newest bytes through
 * LoadUploadLogContent, drawing on the backup file when the current one is short. UploadLog posts
 * them as they are, while DoUpLoadLog may zip them first and reports progress and outcome through
 * callbacks.
 */
#include "zelk/client/core/log/LogService.h"

#include <fmt/format.h>

#include <exception>
#include <thread>

#include "platform/engine/app/Application.h"
#include "platform/engine/web/WebRequest.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/log/detail/ZipBytes.h"
#include "zelk/client/core/module/CreateParamOf.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/files/FileUtils.h"
#include "zelk/core/net/http/HttpQuery.h"
#include "zelk/core/net/http/HttpUtils.h"

namespace zelk::client {

namespace {

constexpr int kUploadTimeoutSeconds = 10;

/// Engine log types enabled by a level: Info and Debug all five, Warning all but plain
/// records, Exception errors, asserts and exceptions, Error errors and asserts.
uint32_t TypesOfLevel(core::ELogLevel level) {
    // Each bit of the mask stands for the engine log type with that number. Level 2 gives 0x17,
    // binary 10111, so only type 3 stays off. The tests run from the highest level down, and a
    // negative level enables nothing.
    const int value = static_cast<int>(level);
    if (value >= 3)
        return 0x1F;
    if (value == 2)
        return 0x17;
    if (value == 1)
        return 0x13;
    if (value == 0)
        return 0x03;
    return 0;
}

std::string_view WebResultName(engine::WebRequestResult result) {
    switch (result) {
        case engine::WebRequestResult::InProgress:
            return "InProgress";
        case engine::WebRequestResult::Success:
            return "Success";
        case engine::WebRequestResult::ConnectionError:
            return "ConnectionError";
        case engine::WebRequestResult::ProtocolError:
            return "ProtocolError";
        case engine::WebRequestResult::DataProcessingError:
            return "DataProcessingError";
    }
    return "Unknown";
}

// A missing value becomes an empty string, so its key still appears in the query with nothing
// after the equals sign.
std::string QueryValue(const std::optional<std::string>& value) {
    return core::HttpQuery::Escape(value.value_or(""));
}

}  // namespace

// Only the exact setting "http" selects plain http; a misspelt or differently cased value falls
// back to https.
std::string LogService::DefaultUploadLogUrl() {
    // https, unless the build settings name plain http (the demo's loopback dev server).
    const std::string scheme =
        core::BuildSettings::Get("LogUploadScheme", "https") == "http" ? "http" : "https";
    return scheme + "://" + core::BuildSettings::Get("LogUploadHost") + "/upload.php";
}

// Covers a service destroyed without OnDestroy. After OnDestroy the handle is 0, so the handler is
// not removed twice.
LogService::~LogService() {
    if (_logHandler != 0)
        engine::Debug::RemoveLogHandler(_logHandler);
}

void LogService::OnCreate(const std::any& createParam) {
    const CreateParam param = CreateParamOf<CreateParam>(createParam, "LogService");
    _logFileName = param.LogFileName;
    _logFileMaxSize = param.LogFileMaxSize;
    _uploadMaxSize = param.UploadMaxSize;
    _uploadLogUrl = param.UploadLogUrl;
    _isZipLog = param.IsZipLog;
    if (_uploadMaxSize > MaxUploadSize) {
        engine::Debug::LogError("UploadMaxSize can not greater 20m");
        _uploadMaxSize = MaxUploadSize;
    }
    // A size limit of 0 or less would rotate at every start, moving even an empty log over
    // the backup: the previous run's log would be lost. The default keeps it.
    if (_logFileMaxSize <= 0) {
        engine::Debug::LogError("LogFileMaxSize must be positive, using " +
                                std::to_string(DefaultLogFileMaxSize));
        _logFileMaxSize = DefaultLogFileMaxSize;
    }
    // Tests one bit per engine log type, 0 to 4. With mask 0x13 types 0, 1 and 4 are enabled. This
    // comes before the handler is added, so the first live record already meets the right filter.
    for (int type = 0; type < 5; ++type) {
        if ((TypesOfLevel(param.LogLevel) >> type) & 1U)
            EnableLogType(static_cast<engine::LogType>(type));
    }

    _logStreamWriter->Open(
        std::make_unique<detail::LogFile>(GetLogPath(), GetBackupLogPath(), _logFileMaxSize));
    // The handler captures the writer itself and not the service, so a record arriving on another
    // thread needs nothing from this object.
    _logHandler = engine::Debug::AddLogHandler(
        [writer = _logStreamWriter](const std::string& condition, const std::string& stackTrace,
                                    engine::LogType type) { writer->Write(condition, stackTrace, type); });
    // Taken once this service's handler is in place: a record made on another thread
    // meanwhile may be both kept and written live, but none falls between the two.
    detail::StartupLogBuffer::Kept early = detail::StartupLogBuffer::Take();
    engine::Debug::Log("=========================================> Reopen Game");
    engine::Debug::Log("Open log succ, log path: " + GetLogPath());
    // The kept records land in the file after the two opening lines although they are older; each
    // carries its own time, which shows the real order.
    WriteEarlyRecords(early);
}

void LogService::BufferEarlyRecords(size_t capacity) {
    detail::StartupLogBuffer::Start(capacity);
}

// The warning about dropped records goes through the engine's log, but the kept records go
// straight to the writer. Logging them again would show them to every other handler a second time
// and lose their original times.
void LogService::WriteEarlyRecords(const detail::StartupLogBuffer::Kept& kept) {
    if (kept.dropped > 0) {
        engine::Debug::LogWarning(
            std::to_string(kept.dropped) +
            " records made before the log file opened were dropped: the start-up buffer "
            "keeps the last " +
            std::to_string(kept.capacity));
    }
    for (const detail::StartupLogBuffer::Record& record : kept.records)
        _logStreamWriter->Write(record.condition, record.stackTrace, record.type, record.time);
}

void LogService::OnDestroy() {
    // The handler goes first so that new records stop being directed at the writer before it
    // closes. Zeroing the handle tells the destructor that the work is done.
    if (_logHandler != 0) {
        engine::Debug::RemoveLogHandler(_logHandler);
        _logHandler = 0;
    }
    _logStreamWriter->Close();
}

void LogService::SetUpLoadUrl(std::string_view url) {
    if (url.empty()) {
        engine::Debug::LogError("Upload Log Url can not be null or empty");
        return;
    }
    _uploadLogUrl = url;
}

void LogService::SetUploadMaxSize(int64_t size) {
    _uploadMaxSize = size;
}

// The name is joined as a path, so an absolute file name would replace the data folder instead of
// being placed inside it.
std::string LogService::GetLogPath() const {
    return (engine::Application::PersistentDataPath() / _logFileName).string();
}

std::string LogService::GetBackupLogPath() const {
    return GetLogPath() + ".backup";
}

void LogService::EnableLogType(engine::LogType type) {
    _logStreamWriter->EnableType(type);
}

bool LogService::IsLogTypeEnabled(engine::LogType type) const {
    return _logStreamWriter->IsTypeEnabled(type);
}

// The arguments fill the placeholders by position, so a new parameter must be added at the same
// place in both lists. The base address must not carry a query of its own, since the question mark
// is added here.
std::string LogService::GetUploadUrl(std::string_view accountId) const {
    return fmt::format(
        "{}?game={}&channel_id={}&platform={}&version={}&country={}&launguage={}&account_id={}",
        _uploadLogUrl, QueryValue(ProjectConfig::ProductId()), QueryValue(ProjectConfig::ChannelId()),
        QueryValue(ProjectConfig::PlatformId()), QueryValue(ProjectConfig::GameMajorVersion()),
        core::HttpQuery::Escape(platforms::Platform::GetCountryCode()),
        core::HttpQuery::Escape(platforms::Platform::GetSystemLanguage()),
        core::HttpQuery::Escape(accountId));
}

// An empty vector means the log was read and held nothing to send; nullopt means reading failed,
// and the error has already been logged. Callers must keep the two apart.
std::optional<std::vector<uint8_t>> LogService::LoadUploadLogContent() const {
    std::vector<uint8_t> content;
    try {
        ReadUploadContent(content);
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Load Log Content Catch Exception: ") + e.what());
        return std::nullopt;
    }
    return content;
}

// Main thread, like OnDestroy, the only one that closes the file; the reads are
// positioned, so records appended meanwhile on other threads do not disturb them.
void LogService::ReadUploadContent(std::vector<uint8_t>& content) const {
    const detail::LogFile* file = _logStreamWriter->File();
    if (file == nullptr)
        throw core::InvalidOperationException("The log file is closed");
    // A negative maximum counts as 0, which keeps the sizes and offsets computed below from going
    // negative.
    const int64_t limit = std::max<int64_t>(_uploadMaxSize, 0);
    const int64_t current = file->Length();
    if (current < 0)
        throw core::IOException("Cannot read the length of " + file->Path());
    // The current file alone exceeds the limit, so only its end is taken. With a limit of 100 and
    // a length of 250, the 100 bytes from offset 150 are read and the backup is ignored.
    if (current > limit) {
        content.resize(static_cast<size_t>(limit));
        file->ReadAt(current - limit, content);
        return;
    }
    const std::string backup = GetBackupLogPath();
    int64_t fromBackup = 0;
    int64_t backupLength = 0;
    if (core::FileUtils::IsFileExist(backup)) {
        backupLength = detail::LogFile::FileLength(backup);
        if (backupLength < 0)
            throw core::IOException("Cannot read the length of " + backup);
        // The backup fills only the room left over. With a limit of 100, a current length of 30
        // and a backup of 200, 70 bytes are taken.
        fromBackup = std::min(backupLength, limit - current);
    }
    content.resize(static_cast<size_t>(fromBackup + current));
    const std::span<uint8_t> all(content);
    // The backup's tail goes in front because it is older, which keeps the upload in time order.
    // In the example above it is read from offset 130 into the first 70 bytes, and the current
    // file fills the last 30.
    if (fromBackup > 0)
        detail::LogFile::ReadFileAt(backup, backupLength - fromBackup, all.first(fromBackup));
    file->ReadAt(0, all.subspan(static_cast<size_t>(fromBackup)));
}

// The account id is taken by value and the content is a local, so both stay alive in the coroutine
// while the post is awaited. Failures are logged and not passed to the awaiting caller; a null
// result is logged as status 0.
async::Task<> LogService::UploadLog(std::string accountId) {
    std::optional<std::vector<uint8_t>> content = LoadUploadLogContent();
    if (!content)
        co_return;
    engine::Debug::Log("Begin upload log, log size: " + std::to_string(content->size()));
    try {
        const std::string url = GetUploadUrl(accountId);
        core::HttpResultPtr result =
            co_await core::HttpUtils::PostDataAsync(url, *content, kUploadTimeoutSeconds);
        engine::Debug::Log("Upload Log result: " + std::to_string(result ? result->StatusCode() : 0));
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Error during Upload Log: ") + e.what());
    }
}

engine::Routine LogService::DoUpLoadLog(std::string accountId, std::function<void(float)> onUpdate,
                                        std::function<void()> onSuccess, std::function<void()> onFail) {
    // Everything that can fail before the transfer (reading the log, zipping, the device
    // facts of the query) ends in onFail like a failed transfer: the caller always hears.
    std::shared_ptr<engine::WebRequest> request;
    // Declared outside the try block so that the started send is held until the routine ends.
    async::Task<> sending;
    try {
        request = MakeUploadRequest(accountId);
        if (request)
            sending = request->SendWebRequest();
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Error during Upload Log: ") + e.what());
        // If sending throws, the request already exists. Dropping it leads into the same failure
        // branch as a request that could not be made.
        request.reset();
    }
    if (!request) {
        if (onFail)
            onFail();
        co_return;
    }

    // From here on only locals: the routine may outlive the service.
    while (!request->IsDone()) {
        if (onUpdate)
            onUpdate(request->UploadProgress());
        co_yield engine::NextFrame();
    }
    engine::Debug::Log("Upload Log result: " + std::string(WebResultName(request->Result())));
    if (request->Result() == engine::WebRequestResult::Success) {
        if (onSuccess)
            onSuccess();
        engine::Debug::Log("Upload Log complete");
        engine::Debug::Log("Server response: " + request->Text());
    } else {
        if (onFail)
            onFail();
        engine::Debug::Log("Error during Upload Log: " + request->Error());
    }
}

std::shared_ptr<engine::WebRequest> LogService::MakeUploadRequest(std::string_view accountId) const {
    std::optional<std::vector<uint8_t>> content = LoadUploadLogContent();
    if (!content)
        return nullptr;
    // Zipping comes before the size is logged, so the logged size is what is really sent, while
    // the upload limit applies to the unzipped bytes.
    if (_isZipLog)
        content = CompressByteArray(*content, "data.bin");
    const std::string url = GetUploadUrl(accountId);
    engine::Debug::Log("Begin upload log, log size: " + std::to_string(content->size()));
    engine::Debug::Log("Upload Log url: " + url);
    std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Put(url, std::move(*content));
    request->SetTimeout(kUploadTimeoutSeconds);
    return request;
}

std::vector<uint8_t> LogService::CompressByteArray(std::span<const uint8_t> inputBytes,
                                                   const std::string& entryName) {
    return detail::ZipOneEntry(inputBytes, entryName);
}

// Both inputs are moved into the detached thread, which therefore depends on neither the caller
// nor the service. The copied promise carries the result back to the returned task.
async::Task<std::vector<uint8_t>> LogService::CompressByteArrayAsync(std::vector<uint8_t> inputBytes,
                                                                     std::string entryName) {
    async::Promise<std::vector<uint8_t>> promise;
    std::thread([promise, input = std::move(inputBytes), name = std::move(entryName)] {
        try {
            promise.SetResult(detail::ZipOneEntry(input, name));
        } catch (...) {
            promise.SetException(std::current_exception());
        }
    }).detach();
    return promise.GetTask();
}

std::optional<std::vector<uint8_t>> LogService::DecompressByteArray(std::span<const uint8_t> zipBytes,
                                                                    uint64_t maxSize) {
    return detail::UnzipFirstEntry(zipBytes, maxSize);
}

}  // namespace zelk::client
