/*
 * Tests the log file service from start to upload: rotation into a backup, the format and filter
 * of records, the buffer for records made before the file opens, recovery when the file refuses
 * writes, and the zip helpers. Tests prepare the files, create the service with a CreateParam, log
 * through Debug and read the file back; that order matters because rotation and opening happen
 * during creation. The upload tests add a local HTTP server that stores its latest request behind
 * a mutex, and step the frame loop until the upload ends.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "async/Task.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/native/NativeBridge.h"
#include "support/ClientTest.h"
#include "support/LocalHttpServer.h"
#include "support/ScratchDir.h"
#include "support/ThrownType.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/log/LogImplement.h"
#include "zelk/client/core/log/LogService.h"
#include "zelk/core/base/BuildSettings.h"

namespace zelk::client {
namespace {

using core::test::ScratchDir;
using engine::Debug;

// Marks where a newly opened session begins in the log, so its offset tells whether older content
// was kept in front of it.
constexpr const char* kReopen = "=========================================> Reopen Game";

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}
std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class LogServiceTest : public test::ClientTest {
protected:
    LogService* Create(LogService::CreateParam param = {}) { return Engine::CreateModule<LogService>(param); }
    std::string LogText() const { return ScratchDir::ReadText(DataFile("zelk.log")); }
    std::string BackupText() const { return ScratchDir::ReadText(DataFile("zelk.log.backup")); }
    void WriteLog(std::string_view text) const { ScratchDir::WriteAll(DataFile("zelk.log"), text); }
    void WriteBackup(std::string_view text) const { ScratchDir::WriteAll(DataFile("zelk.log.backup"), text); }
};

// Rotation starts at exactly the limit: with a limit of 64, a 63-byte file is kept and appended
// to, while 64 and 65 bytes move to the backup and replace what was there.
TEST_F(LogServiceTest, RotatesAtStartWhenTheFileReachesTheLimit) {
    struct Row {
        size_t size;
        bool rotated;
    };
    for (const Row row : {Row{63, false}, Row{64, true}, Row{65, true}}) {
        SCOPED_TRACE(row.size);
        WriteBackup("old backup");
        const std::string previous(row.size, 'x');
        WriteLog(previous);
        LogService::CreateParam param;
        param.LogFileMaxSize = 64;
        Create(param);

        const std::string log = LogText();
        if (row.rotated) {
            EXPECT_EQ(BackupText(), previous);
            EXPECT_EQ(log.find(kReopen), 24u) << log;  // after "MM/dd/yyyy HH:mm:ss Log "
        } else {
            EXPECT_EQ(BackupText(), "old backup");
            EXPECT_EQ(log.substr(0, row.size), previous);
            // The old text has no line break at its end, so the new record follows straight on:
            // for 63 bytes the marker is at 63 + 24 = 87.
            EXPECT_EQ(log.find(kReopen), row.size + 24) << log;
        }
        EXPECT_NE(log.find("Open log succ, log path: " + DataFile("zelk.log")), std::string::npos);
        Engine::Reset();
    }
}

TEST_F(LogServiceTest, WritesEachRecordAtOnceWithTimeTypeAndStackTrace) {
    Create();
    Debug::Log("plain line");
    Debug::LogException("Boom: bad", "at Game.Run()");
    const std::string log = LogText();  // read without closing or flushing anything
    const std::regex plain(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d Log plain line\n)");
    // The stack trace starts on a line of its own after the condition, and the closing $ requires
    // this record to be the last text in the file.
    const std::regex exception(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d Exception Boom: bad\nat Game\.Run\(\)\n$)");
    EXPECT_TRUE(std::regex_search(log, plain)) << log;
    EXPECT_TRUE(std::regex_search(log, exception)) << log;
}

TEST_F(LogServiceTest, LevelSelectsTheRecordTypes) {
    struct Row {
        core::ELogLevel level;
        const char* written;  // one letter per type: E(rror) A(ssert) W(arning) L(og) X (exception)
    };
    // Exception sits between Error and Warning: at Warning exceptions are written, at Error they
    // are not, while asserts go with errors. A level of -1 writes none of the five.
    const Row rows[] = {
        {core::ELogLevel::Debug, "EAWLX"},  {core::ELogLevel::Info, "EAWLX"},
        {core::ELogLevel::Warning, "EAWX"}, {core::ELogLevel::Exception, "EAX"},
        {core::ELogLevel::Error, "EA"},     {static_cast<core::ELogLevel>(-1), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        // Each row searches the whole file, so records left by the row before would count as
        // written.
        std::filesystem::remove(DataFile("zelk.log"));
        LogService::CreateParam param;
        param.LogLevel = row.level;
        Create(param);
        Debug::LogError("record E");
        Debug::LogAssertion("record A");
        Debug::LogWarning("record W");
        Debug::Log("record L");
        Debug::LogException("record X", "stack");
        const std::string log = LogText();
        for (char type : std::string("EAWLX")) {
            const bool expected = std::string(row.written).find(type) != std::string::npos;
            EXPECT_EQ(log.find(std::string("record ") + type) != std::string::npos, expected) << type;
        }
        Engine::Reset();
    }
}

TEST_F(LogServiceTest, AfterDestroyRecordsAreIgnored) {
    Create();
    Engine::DestroyModule<LogService>();
    Debug::Log("after the end");
    EXPECT_EQ(LogText().find("after the end"), std::string::npos);
}

TEST_F(LogServiceTest, ConfigurationErrorsKeepThePreviousLogs) {
    WriteBackup("backup kept");
    WriteLog("");
    LogService::CreateParam param;
    param.LogFileMaxSize = 0;  // would rotate an empty file over the backup
    // 30 MB is over the 20 MB maximum. Both bad values are logged as errors, yet creation still
    // succeeds and the file opens.
    param.UploadMaxSize = 30 * 1024 * 1024;
    Create(param);
    EXPECT_EQ(BackupText(), "backup kept");
    EXPECT_NE(LogText().find(kReopen), std::string::npos);
    EXPECT_TRUE(Logged(engine::LogType::Error, "UploadMaxSize can not greater 20m"));
    EXPECT_TRUE(Logged(engine::LogType::Error, "LogFileMaxSize must be positive"));
}

TEST_F(LogServiceTest, UnopenableFileFailsCreationAndTouchesNothing) {
    std::filesystem::create_directories(DataFile("zelk.log"));  // a folder where the file should be
    EXPECT_EQ(core::test::ThrownType([&] { Create(); }), "IOException");
    EXPECT_FALSE(Engine::Contains<LogService>());
    EXPECT_TRUE(std::filesystem::is_directory(DataFile("zelk.log")));
}

TEST_F(LogServiceTest, RecordsFromManyThreadsStayWhole) {
    Create();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Debug::Log("thread " + std::to_string(t) + " record " + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    const std::string log = LogText();
    // Four threads with 200 records each give 800 full lines. A record split by another thread's
    // text would no longer match and would lower the count.
    const std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d Log thread \d record \d+\n)");
    const auto count =
        std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator());
    EXPECT_EQ(count, 800);
}

/// A real file size limit for the process (SIGXFSZ ignored, so writes past it fail with
/// EFBIG, part-way when a write crosses it), lifted again at the end of the scope.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is set, because its default action ends the process
    // instead of letting the write fail.
    explicit FileSizeLimit(uintmax_t bytes) : _handler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        rlimit limit = _previous;
        // Only the soft limit changes; the hard one stays, so the destructor can raise the soft
        // limit again without extra rights. The limit holds for every file the process writes, not
        // just the log.
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // The limit goes first, so that no write can meet it with the old handler back in place.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*_handler)(int);
    rlimit _previous{};
};

// The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(LogServiceTest, AFileThatRefusesRecordsKeepsWholeLinesAndSaysSoOnceEachWay) {
    Create();
    const uintmax_t start = std::filesystem::file_size(DataFile("zelk.log"));
    testing::internal::CaptureStderr();  // the console: the fixture turns the engine's echo off
    {
        // Each record is 79 bytes: the first fits, every later one is refused part-way.
        FileSizeLimit limit(start + 100);
        // A record is 24 bytes of time and type, 54 of text and a line break, 79 in all. Record 0
        // ends at start + 79; record 1 would end at start + 158 and has room for only 21 bytes,
        // which must not end up in front of another record.
        for (int i = 0; i < 8; ++i)
            Debug::Log("refused or not, record " + std::to_string(i) + std::string(30, '.'));
    }
    Debug::Log("written again");
    const std::string console = testing::internal::GetCapturedStderr();
    const std::string log = LogText();

    // No record is glued to another: a time stamp only ever starts a line.
    const std::regex glued(R"(.\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )");
    // In this regex the dot does not match a line break, so a hit means that some text stands
    // before a time stamp on the same line.
    EXPECT_FALSE(std::regex_search(log, glued)) << log;
    const std::regex whole(R"(\n\d\d/\d\d/\d{4} \d\d:\d\d:\d\d Log refused or not, record \d\.{30}\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), whole), std::sregex_iterator()), 1)
        << log;
    EXPECT_NE(log.find("record 0"), std::string::npos);

    // The file says how many records it lost, just before the first one it took again.
    const std::string again =
        "Log file written again: " + DataFile("zelk.log") + ": 7 records were dropped (";
    // Eight records less the one that fitted make the 7 in the notice.
    const size_t notice = log.find(" Warning " + again);
    ASSERT_NE(notice, std::string::npos) << log;
    EXPECT_LT(notice, log.find(" Log written again\n"));
    // The notice of the stop is not in the file, which was refusing writes at that moment; the
    // engine's log and the console carry it instead.
    EXPECT_EQ(log.find("Log file stopped being written"), std::string::npos);

    // Once each way on the engine's log and on the console.
    EXPECT_EQ(LogsOfType(engine::LogType::Error).size(), 1u);
    EXPECT_TRUE(
        Logged(engine::LogType::Error, "Log file stopped being written: " + DataFile("zelk.log") + ": "));
    EXPECT_EQ(LogsOfType(engine::LogType::Warning).size(), 1u);
    EXPECT_TRUE(Logged(engine::LogType::Warning, again));
    EXPECT_EQ(CountOf(console, "[Error] Log file stopped being written"), 1u) << console;
    EXPECT_EQ(CountOf(console, "[Warning] " + again), 1u) << console;
}

TEST_F(LogServiceTest, RecordsBeforeTheFileOpensAreWrittenOnceWhenItOpens) {
    const core::Log::Sink previous = core::Log::LogWithLevel;
    core::Log::LogWithLevel = &LogImplement::LogWithLevel;  // what the start-up hook installs
    LogService::BufferEarlyRecords();
    Debug::LogError("early: build settings malformed");
    core::Log::Warning("early: through the facade");
    Debug::Log("early: plain");
    core::Log::LogWithLevel = previous;
    LogService::CreateParam param;
    param.UploadMaxSize = 30 * 1024 * 1024;  // its error line comes before the file opens too
    Create(param);
    Debug::Log("live");

    const std::string log = LogText();
    std::vector<size_t> at;
    // Expected order in the file: the service's two opening lines, then the buffered records in
    // the order they were made, then the live one. The positions found must ascend and each line
    // must occur once, so a buffered record is neither lost nor written again.
    const std::string order[] = {"Log " + std::string(kReopen),
                                 "Log Open log succ",
                                 "Error early: build settings malformed\n",
                                 "Warning early: through the facade\n",
                                 "Log early: plain\n",
                                 "Error UploadMaxSize can not greater 20m\n",
                                 "Log live\n"};
    for (const std::string& line : order) {
        SCOPED_TRACE(line);
        at.push_back(log.find(line));
        EXPECT_NE(at.back(), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, line), 1u) << log;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log;
    EXPECT_EQ(log.find("were dropped"), std::string::npos);

    // The buffer ended when the file opened: a second service finds nothing kept.
    Engine::Reset();
    Debug::Log("between the services");
    Create();
    EXPECT_EQ(CountOf(LogText(), "early: plain"), 1u);
    EXPECT_EQ(LogText().find("between the services"), std::string::npos);
}

TEST_F(LogServiceTest, AFullStartUpBufferKeepsTheNewestAndCountsTheRest) {
    // Six records meet a buffer of 4, so the oldest two, "early 1" and "early 2", are dropped, and
    // the module line takes the fourth place beside "early 3" to "early 5".
    LogService::BufferEarlyRecords(4);  // the five below and the engine's "Create game module" line
    for (int i = 1; i <= 5; ++i)
        Debug::Log("early " + std::to_string(i));
    Create();
    const std::string log = LogText();
    EXPECT_NE(
        log.find("Warning 2 records made before the log file opened were dropped: the start-up buffer keeps "
                 "the last 4\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("early 1\n"), std::string::npos);
    EXPECT_EQ(log.find("early 2\n"), std::string::npos);
    // The notice comes before the kept records, at the place in time where the lost ones would
    // have stood.
    const size_t dropped = log.find("were dropped");
    for (const char* kept : {"Log early 3\n", "Log early 4\n", "Log early 5\n"})
        EXPECT_GT(log.find(kept), dropped) << kept << log;
}

TEST_F(LogServiceTest, DefaultUploadUrlUsesTheBuildSettingsHostAndHttpsUnlessTold) {
    core::BuildSettings::Set("LogUploadHost", "logs.example.com");
    const struct {
        const char* scheme;
        const char* url;
    } rows[] = {{"", "https://logs.example.com/upload.php"},
                {"http", "http://logs.example.com/upload.php"},
                {"ftp", "https://logs.example.com/upload.php"}};
    // The URL is built when a CreateParam is constructed, so the scheme has to be set before that.
    // "http" is taken over as it is, while "ftp" falls back to https.
    for (const auto& row : rows) {
        core::BuildSettings::Set("LogUploadScheme", row.scheme);
        EXPECT_EQ(LogService::CreateParam{}.UploadLogUrl, row.url) << row.scheme;
    }
    // Build settings are shared static state, so the last row's "ftp" must not stay behind for
    // later tests.
    core::BuildSettings::Set("LogUploadScheme", "");
}

TEST_F(LogServiceTest, SetUpLoadUrlRefusesAnEmptyUrl) {
    Create()->SetUpLoadUrl("");
    EXPECT_TRUE(Logged(engine::LogType::Error, "Upload Log Url can not be null or empty"));
}

// -- Upload ----------------------------------------------------------------------------

struct Received {
    // The server's handler fills these fields on its own thread while tests read them, so access
    // goes through the mutex.
    std::mutex mutex;
    // `query` holds the raw, still escaped text and `params` the decoded pairs. A new request
    // overwrites the last one.
    std::string method, body, query;
    std::map<std::string, std::string> params;
    int count = 0;
};

class LogUploadTest : public LogServiceTest {
protected:
    static void SetUpTestSuite() {
        server = new core::test::LocalHttpServer();
        auto handler = [](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(received.mutex);
            received.method = req.method;
            received.body = req.body;
            received.params.clear();
            for (const auto& [k, v] : req.params)
                received.params[k] = v;
            // Without a '?' find returns npos, and adding 1 wraps to 0, so the whole target is
            // kept.
            received.query = req.target.substr(req.target.find('?') + 1);
            ++received.count;
            res.set_content("stored", "text/plain");
        };
        server->Server().Post("/upload.php", handler);
        server->Server().Put("/upload.php", handler);
        server->Start();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // The server and `received` outlive a single test, so the count and body left by an earlier
    // upload are cleared; the other fields are overwritten by the next request.
    void SetUp() override {
        LogServiceTest::SetUp();
        std::lock_guard lock(received.mutex);
        received.count = 0;
        received.body.clear();
    }
    /// Routines need the engine's root object.
    static void InitializeEngine() {
        async::Task<> initialized = Engine::Initialize();
        initialized.Get();
    }
    LogService* CreateUploading() {
        LogService::CreateParam param;
        param.UploadLogUrl = server->Url("/upload.php");
        return Create(param);
    }
    /// Runs frames until `done` or 10 s.
    static bool Pump(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            engine::FrameLoop::Step(0.016f);
            // The short sleep gives the server and other threads time between frames. On timeout
            // the result is false, so a stuck upload fails the caller's ASSERT instead of hanging
            // the run.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string Body() {
        std::lock_guard lock(received.mutex);
        return received.body;
    }

    static inline core::test::LocalHttpServer* server = nullptr;
    static inline Received received;
};

TEST_F(LogUploadTest, ContentIsTheNewestPartOfBackupThenCurrent) {
    const std::string backup = "0123456789ABCDE";  // 15 bytes
    WriteBackup(backup);
    LogService* service = CreateUploading();
    struct Row {
        int64_t room;         // the limit minus the current log's length
        size_t fromBackup;    // bytes taken from the end of the backup
        int64_t currentSkip;  // bytes left out at the start of the current log
    };
    // With room 10 the body is the last 10 bytes of the backup, "56789ABCDE", then the whole log.
    // With room -5 the limit is 5 bytes under the log's length, so the backup is left out and the
    // log loses its first 5 bytes.
    const Row rows[] = {
        {10, 10, 0},   // the backup is cut at the front
        {15, 15, 0},   // exactly both
        {100, 15, 0},  // both, below the limit
        {0, 0, 0},     // no room for the backup
        {-5, 0, 5},    // the current log alone is over the limit: its tail
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.room);
        const std::string current = LogText();  // the log grows with every upload's own lines
        service->SetUploadMaxSize(static_cast<int64_t>(current.size()) + row.room);
        async::Task<> upload = service->UploadLog();
        ASSERT_TRUE(Pump([&] { return upload.IsCompleted(); }));
        upload.Get();
        EXPECT_EQ(Body(), backup.substr(backup.size() - row.fromBackup) + current.substr(row.currentSkip));
    }
}

TEST_F(LogUploadTest, UploadLogPostsRawContentWithEscapedQuery) {
    ProjectConfig::SetConfigs(nlohmann::ordered_json{{"product_id", "zelk"},
                                                     {"channel_id", "cn&test"},
                                                     {"platform_id", "3"},
                                                     {"major_version", "1.2"},
                                                     {"region", "SG"}});
    engine::NativeBridge::SetProvider(nullptr);
    LogService* service = CreateUploading();  // IsZipLog true: UploadLog still sends raw
    // Read before the upload starts, since the upload writes lines of its own to the same file.
    const std::string content = LogText();
    async::Task<> upload = service->UploadLog("id 7&x=1");
    ASSERT_TRUE(Pump([&] { return upload.IsCompleted(); }));
    upload.Get();
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.body, content);
    EXPECT_EQ(received.params["game"], "zelk");
    EXPECT_EQ(received.params["channel_id"], "cn&test");
    EXPECT_EQ(received.params["platform"], "3");
    EXPECT_EQ(received.params["version"], "1.2");
    EXPECT_EQ(received.params["country"], "SG");
    EXPECT_EQ(received.params["account_id"], "id 7&x=1");
    // An unescaped & would end the value at "cn" and start a new parameter, so the raw query is
    // checked in addition to the decoded value.
    EXPECT_NE(received.query.find("channel_id=cn%26test&"), std::string::npos) << received.query;
    EXPECT_TRUE(Logged(engine::LogType::Log, "Upload Log result: 200"));
}

TEST_F(LogUploadTest, DoUpLoadLogPutsAZipThatOutsideReadersAccept) {
    ProjectConfig::SetConfig("region", "SG");
    InitializeEngine();
    LogService* service = CreateUploading();
    const std::string content = LogText();
    std::vector<float> progress;
    bool succeeded = false, failed = false;
    Engine::StartRoutine(service->DoUpLoadLog(
        "a1", [&](float p) { progress.push_back(p); }, [&] { succeeded = true; }, [&] { failed = true; }));
    ASSERT_TRUE(Pump([&] { return succeeded || failed; }));
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(progress.empty());
    for (float p : progress)
        EXPECT_TRUE(p >= 0 && p <= 1) << p;
    EXPECT_TRUE(Logged(engine::LogType::Log, "Upload Log complete"));
    EXPECT_TRUE(Logged(engine::LogType::Log, "Server response: stored"));

    const std::string zip = Body();
    {
        // The lock lives only in this block and comes after Body(), which takes the same
        // non-recursive mutex.
        std::lock_guard lock(received.mutex);
        EXPECT_EQ(received.method, "PUT");
    }
    EXPECT_EQ(LogService::DecompressByteArray(Bytes(zip)), Bytes(content));
    const std::string path = (root / "upload.zip").string();
    ScratchDir::WriteAll(path, zip);
    // Both outside checks run shell commands, so unzip and python3 must be on the PATH; exit
    // status 0 means the archive was accepted.
    EXPECT_EQ(std::system(("unzip -tq " + path + " >/dev/null").c_str()), 0);
    // The script wants one entry named data.bin, deflated, with the size of the raw log, and
    // testzip() returning None, meaning that no entry has a bad CRC.
    const std::string python =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); i = z.infolist(); "
        "assert [e.filename for e in i] == ['data.bin'], i; assert i[0].compress_type == "
        "zipfile.ZIP_DEFLATED; "
        "assert i[0].file_size == " +
        std::to_string(content.size()) + "; assert z.testzip() is None\" " + path;
    EXPECT_EQ(std::system(python.c_str()), 0);
}

TEST_F(LogUploadTest, DoUpLoadLogReportsAFailedUpload) {
    LogService::CreateParam param;
    // The port is a closed one, so no HTTP status ever arrives; the result line shows
    // ConnectionError where a completed upload shows a number such as 200.
    param.UploadLogUrl =
        "http://127.0.0.1:" + std::to_string(core::test::LocalHttpServer::ClosedPort()) + "/upload.php";
    ProjectConfig::SetConfig("region", "SG");
    InitializeEngine();
    LogService* service = Create(param);
    bool succeeded = false, failed = false;
    Engine::StartRoutine(service->DoUpLoadLog(
        "", {}, [&] { succeeded = true; }, [&] { failed = true; }));
    ASSERT_TRUE(Pump([&] { return succeeded || failed; }));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(Logged(engine::LogType::Log, "Upload Log result: ConnectionError"));
    EXPECT_TRUE(Logged(engine::LogType::Log, "Error during Upload Log: "));
}

// Makes each static native call throw, so that building the upload's query fails before a request
// exists.
class FailingBridge : public engine::NativeProvider {
public:
    nlohmann::json CallStatic(const std::string&, const std::string& method, const nlohmann::json&) override {
        throw std::runtime_error("no native class for " + method);
    }
};

TEST_F(LogUploadTest, DoUpLoadLogReportsAFailureBeforeTheRequestStarts) {
    InitializeEngine();
    LogService* service = CreateUploading();
    // Set only after the engine and the service are up, so that start-up does not meet the
    // failure.
    engine::NativeBridge::SetProvider(std::make_shared<FailingBridge>());  // the query needs the device
    int succeeded = 0, failed = 0;
    Engine::StartRoutine(service->DoUpLoadLog(
        "", {}, [&] { ++succeeded; }, [&] { ++failed; }));
    ASSERT_TRUE(Pump([&] { return succeeded + failed > 0; }));
    engine::NativeBridge::SetProvider(nullptr);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(succeeded, 0);
    EXPECT_TRUE(Logged(engine::LogType::Error, "Error during Upload Log: no native class for"));
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.count, 0);
}

// -- ZIP -------------------------------------------------------------------------------

TEST(LogServiceZip, CompressThenDecompressGivesTheInputBack) {
    std::vector<uint8_t> random(300000);
    uint32_t x = 12345;
    // A fixed seed gives the same bytes in each run. The top 8 bits of x are used because the low
    // bits of such a generator repeat with short periods.
    for (auto& b : random)
        b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    const std::vector<std::vector<uint8_t>> inputs = {
        {}, Bytes("a"), Bytes(std::string(100000, 'z')), random};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        // The result is an optional, so for the empty input it must hold an empty vector; nullopt
        // would not compare equal.
        EXPECT_EQ(LogService::DecompressByteArray(LogService::CompressByteArray(input)), input);
    }
    // Highly repetitive text really is deflated.
    EXPECT_LT(LogService::CompressByteArray(Bytes(std::string(100000, 'z'))).size(), 1000u);
}

TEST(LogServiceZip, EmptyArchiveAndGarbage) {
    // An archive with no entries: just the end-of-central-directory record.
    std::vector<uint8_t> empty = {'P', 'K', 5, 6};
    // That record is 22 bytes long without a comment: 4 of signature and 18 of fields, here zero.
    // It yields nullopt, whereas text that is no zip throws.
    empty.resize(22, 0);
    EXPECT_EQ(LogService::DecompressByteArray(empty), std::nullopt);
    EXPECT_EQ(
        core::test::ThrownType([] { (void)LogService::DecompressByteArray(Bytes("not a zip at all")); }),
        "FormatException");
}

TEST(LogServiceZip, AsyncFormRunsOnAWorkerThread) {
    async::ManualDispatcher dispatcher;
    async::ScopedDispatcher scope(dispatcher);
    auto task = LogService::CompressByteArrayAsync(Bytes("user log"));
    const std::vector<uint8_t> zip = async::RunUntilComplete(task, dispatcher);
    EXPECT_EQ(LogService::DecompressByteArray(zip), Bytes("user log"));
    // The entry is named "user.log".
    EXPECT_NE(Text(zip).find("user.log"), std::string::npos);
}

}  // namespace
}  // namespace zelk::client
