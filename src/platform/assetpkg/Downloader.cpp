#include "platform/assetpkg/Downloader.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>

#include "async/Dispatcher.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/curl/CurlPolicy.h"
#include "platform/curl/CurlRedirects.h"

namespace assetpkg {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(50);

constexpr const char* kEtagAttribute = "user.zelk.etag";
constexpr long kMaxRedirects = 5;
// Smaller files are not resumed (a failed attempt starts over), so they keep no ETag.
constexpr int64_t kResumeMinBytes = 128 * 1024;

// The ETag a partial file was started with: in its extended attribute (no extra file per
// download), or in a sidecar file where the file system keeps no attributes.
std::string ReadEtag(const fs::path& temp, bool* sidecar);
bool WriteEtag(int fd, const fs::path& temp, const std::string& etag, bool* sidecar);

fs::path EtagPath(const fs::path& temp) {
    return fs::path(temp.string() + ".etag");
}

std::string ReadSmall(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 512 ? std::string() : text;
}

bool WriteSmall(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

int64_t FileSize(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// The hash of the first bytes of a partial file left by an earlier run: the one read of
// bytes that did not arrive in this run.
bool HashPrefix(const fs::path& file, int64_t size, Sha256& hash) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    int64_t left = size;
    while (left > 0 && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<int64_t>(left, buffer.size())));
        const auto n = in.gcount();
        if (n <= 0)
            return false;
        hash.Update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        left -= n;
    }
    return left == 0;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return s.substr(i);
}

std::string ReadEtag(const fs::path& temp, bool* sidecar) {
    char value[512];
    const ssize_t n = ::getxattr(temp.c_str(), kEtagAttribute, value, sizeof value);
    if (n > 0) {
        *sidecar = false;
        return std::string(value, static_cast<std::size_t>(n));
    }
    std::string text = Trimmed(ReadSmall(EtagPath(temp)));
    *sidecar = !text.empty();
    return text;
}

bool WriteEtag(int fd, const fs::path& temp, const std::string& etag, bool* sidecar) {
    if (::fsetxattr(fd, kEtagAttribute, etag.data(), etag.size(), 0) == 0)
        return true;
    *sidecar = WriteSmall(EtagPath(temp), etag);
    return *sidecar;
}

// The verified files and their folders, written to the disk before the download reports
// success (and so before a version naming them becomes active): after a power cut the new
// version's files are whole under their names. Batched rather than one sync as each file
// is verified: write-back of every file is started first, then each is synced, so the
// first sync waits for the disk and the journal commit that covers them all, and the rest
// find their bytes written (a thousand small files cost about one commit, not a thousand);
// only these files are flushed, not the whole file system. A file verified by a download
// that then failed or was killed is left to the kernel's own write-back (seconds); should a
// power cut come first, a later download takes the file as present by its size, and its
// bytes are still checked against its hash when it is loaded. Empty, or why it failed.
std::string SyncDownloaded(const std::vector<DownloadItem>& items) {
    constexpr std::size_t kOpenAtOnce = 256;  // well below the usual limit of open files
    for (std::size_t first = 0; first < items.size(); first += kOpenAtOnce) {
        const std::size_t end = std::min(items.size(), first + kOpenAtOnce);
        std::vector<std::pair<int, const DownloadItem*>> open;
        std::string failure;
        for (std::size_t i = first; i < end && failure.empty(); ++i) {
            const int fd = ::open(items[i].FinalPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                failure = "cannot open " + items[i].FinalPath.string() + ": " + std::strerror(errno);
                break;
            }
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            open.emplace_back(fd, &items[i]);
        }
        // Every file's bytes written before any journal commit, so that the first sync's
        // commit covers all their sizes and the others have nothing left to wait for.
        for (const auto& [fd, item] : open)
            ::sync_file_range(
                fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        for (const auto& [fd, item] : open) {
            if (failure.empty() && ::fdatasync(fd) != 0)
                failure =
                    "cannot write " + item->FinalPath.string() + " to the disk: " + std::strerror(errno);
            ::close(fd);
        }
        if (!failure.empty())
            return failure;
    }
    std::vector<fs::path> done;
    for (const auto& item : items) {
        const fs::path folder = item.FinalPath.parent_path();
        if (std::find(done.begin(), done.end(), folder) != done.end())
            continue;
        done.push_back(folder);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fsync(fd) == 0;
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            return "cannot write the folder " + folder.string() + " to the disk: " + std::strerror(saved);
    }
    return {};
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

}  // namespace

// State the posted callbacks and the completion reach after the downloader may be gone.
struct Downloader::Shared {
    async::Dispatcher* dispatcher = nullptr;
    ProgressCallback progress;
    ErrorCallback error;
    std::function<std::string(bool)> completed;
    async::Promise<bool> promise;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::string failure;
    CURLM* multi = nullptr;  // for wakeups, guarded by mutex

    void Post(std::function<void()> work) {
        if (dispatcher != nullptr)
            dispatcher->Post(std::move(work));
        else
            work();
    }
};

Downloader::Downloader(std::vector<DownloadItem> items, std::vector<std::string> hosts,
                       DownloaderOptions options)
    : _items(std::move(items)),
      _hosts(std::move(hosts)),
      _options(std::move(options)),
      _shared(std::make_shared<Shared>()) {
    if (_hosts.empty())
        _hosts.push_back("");
    _totalCount = static_cast<int>(_items.size());
    for (const auto& item : _items)
        _totalBytes += item.Size;
}

Downloader::~Downloader() {
    Cancel();
    if (!_worker.joinable())
        return;
    // Without a dispatcher the completion runs on the worker itself, whose awaiter may drop
    // the last reference there: the worker is then ending and cannot join itself.
    if (_worker.get_id() == std::this_thread::get_id())
        _worker.detach();
    else
        _worker.join();
}

void Downloader::Cancel() {
    _shared->cancel = true;
    std::lock_guard lock(_shared->mutex);
    if (_shared->multi != nullptr)
        curl_multi_wakeup(_shared->multi);
}

std::string Downloader::Error() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->failure;
}

async::Task<bool> Downloader::BeginDownload() {
    if (!_started) {
        _started = true;
        _shared->dispatcher = async::Dispatcher::Current();
        _shared->progress = OnDownloadProgress;
        _shared->error = OnDownloadError;
        _shared->completed = OnCompleted;
        _worker = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "zelk-download");
            Run();
        });
    }
    return _shared->promise.GetTask();
}

namespace {

struct FileState {
    const DownloadItem* item = nullptr;
    int lane = 0;
    int attempts = 0;
    Clock::time_point notBefore{};
    // Written by the file's lane while jobs are pending, read by the transfer thread after
    // `Lanes::Drain`.
    Sha256 hash;
    int64_t hashed = 0;  // bytes of the temporary file already in `hash`
    std::atomic<int> pending{0};
    std::atomic<bool> diskFailed{false};
    std::string diskError;
    bool done = false;
    bool sidecar = false;     // the partial's ETag is in a sidecar file
    int64_t writtenBack = 0;  // bytes of the temporary file whose write-back was started
    int fd = -1;              // the open partial file: opened, written and closed on the lane
    bool anonymous = false;   // `fd` is an unnamed file (O_TMPFILE), linked in when verified
};

// Disk writes and hashing run on a few lanes (threads), so that the transfer thread only
// moves bytes: hashing several large files at once then uses several cores. A file always
// uses the same lane, which keeps its writes in order. At most `maxQueuedBytes` wait in
// the lanes; `Submit` blocks the transfer thread beyond that.
class Lanes {
public:
    Lanes(int count, int64_t maxQueuedBytes) : _lanes(static_cast<std::size_t>(count)), _max(maxQueuedBytes) {
        for (int i = 0; i < count; ++i) {
            _threads.emplace_back([this, i] {
                ::pthread_setname_np(::pthread_self(), "zelk-dl-lane");
                Work(_lanes[static_cast<std::size_t>(i)]);
            });
        }
    }
    ~Lanes() { Stop(); }
    int Count() const { return static_cast<int>(_lanes.size()); }

    /// Queues `run` on the file's lane; `bytes` is what it holds, for the queue bound.
    void Submit(FileState& file, int64_t bytes, std::function<void()> run) {
        std::unique_lock lock(_mutex);
        if (_queued + bytes > _max && _queued > 0) {
            ++_spaceWaiters;
            _space.wait(lock, [&] { return _queued + bytes <= _max || _queued == 0; });
            --_spaceWaiters;
        }
        _queued += bytes;
        file.pending.fetch_add(1, std::memory_order_relaxed);
        Lane& lane = _lanes[static_cast<std::size_t>(file.lane)];
        lane.jobs.push_back({&file, bytes, std::move(run)});
        lane.wake.notify_one();
    }
    /// Runs every queued job, then ends the lanes' threads.
    void Stop() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        for (auto& lane : _lanes)
            lane.wake.notify_one();
        for (auto& t : _threads)
            t.join();
        _threads.clear();
    }
    /// Waits until every job of `file` ran.
    void Drain(FileState& file) {
        std::unique_lock lock(_mutex);
        _drained.wait(lock, [&] { return file.pending.load(std::memory_order_acquire) == 0; });
    }

private:
    struct Job {
        FileState* file;
        int64_t bytes;
        std::function<void()> run;
    };
    struct Lane {
        std::condition_variable wake;
        std::deque<Job> jobs;
    };
    void Work(Lane& lane) {
        std::unique_lock lock(_mutex);
        while (true) {
            lane.wake.wait(lock, [&] { return _stop || !lane.jobs.empty(); });
            if (lane.jobs.empty())
                return;  // stopping, nothing left
            Job job = std::move(lane.jobs.front());
            lane.jobs.pop_front();
            lock.unlock();
            job.run();
            lock.lock();
            _queued -= job.bytes;
            if (_spaceWaiters > 0)
                _space.notify_all();
            if (job.file->pending.fetch_sub(1, std::memory_order_release) == 1)
                _drained.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _space, _drained;
    std::vector<Lane> _lanes;
    std::vector<std::thread> _threads;
    int64_t _queued = 0;
    int _spaceWaiters = 0;
    const int64_t _max;
    bool _stop = false;
};

// Written bytes of a file that start being written back to the disk together.
constexpr int64_t kWriteBackBytes = 4 << 20;

// A lane job: the bytes go to the temporary file, then into the file's hash.
void WriteAndHash(FileState& file, const std::vector<uint8_t>& bytes) {
    const int fd = file.fd;
    if (file.diskFailed.load(std::memory_order_relaxed) || fd < 0)
        return;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            file.diskError =
                "cannot write " + file.item->TempPath.filename().string() + ": " + std::strerror(errno);
            file.diskFailed.store(true, std::memory_order_release);
            return;
        }
        done += static_cast<size_t>(w);
    }
    file.hash.Update(bytes);
    file.hashed += static_cast<int64_t>(bytes.size());
    // Starts writing back what has piled up, so that the sync before the file takes its
    // final name has little left to wait for. Only a hint: that sync is the guarantee.
    if (file.writtenBack > file.hashed)
        file.writtenBack = 0;  // the file started over
    if (file.hashed - file.writtenBack >= kWriteBackBytes) {
        ::sync_file_range(fd, file.writtenBack, file.hashed - file.writtenBack, SYNC_FILE_RANGE_WRITE);
        file.writtenBack = file.hashed;
    }
}

constexpr std::size_t kChunkBytes = 512 * 1024;

struct Transfer {
    FileState* file = nullptr;
    Lanes* lanes = nullptr;
    std::shared_ptr<std::vector<uint8_t>> chunk;  // bytes not yet handed to the lane
    // What the lane does before the first bytes (open, restart, keep the ETag); handed over
    // with the first chunk, so that a small file costs the lane one job.
    std::function<void()> begin;
    void Flush() {
        if (begin) {
            lanes->Submit(*file, 0, std::move(begin));
            begin = nullptr;
        }
        if (chunk && !chunk->empty()) {
            const auto size = static_cast<int64_t>(chunk->size());
            lanes->Submit(*file, size, [f = file, bytes = std::move(chunk)] { WriteAndHash(*f, *bytes); });
        }
        chunk.reset();
    }
    CURL* easy = nullptr;
    int64_t offset = 0;   // bytes on disk before this attempt (a resume)
    int64_t written = 0;  // bytes on disk now
    bool resuming = false;
    bool hadPartial = false;    // a file was on disk when the attempt started
    bool redirectBody = false;  // the hop's answer is a redirect: its body is dropped
    curlsupport::RedirectFollower follower;
    bool started = false;  // the first body byte's status was checked
    bool clearPartial = false;
    std::string etag;
    std::string contentRange;
    std::string error;      // why the attempt failed
    std::string diskError;  // a failed write: fails the whole download
    curl_slist* headers = nullptr;
    const DownloaderOptions* options = nullptr;
    Clock::time_point lastByte;
    Clock::time_point windowStart;
    int64_t windowBytes = 0;
    std::atomic<int64_t>* inflight = nullptr;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {  // a new response (redirects): forget the previous one's
        t.etag.clear();
        t.contentRange.clear();
    } else if (StartsWithNoCase(line, "etag:")) {
        t.etag = Trimmed(std::string(line.substr(5)));
    } else if (StartsWithNoCase(line, "content-range:")) {
        t.contentRange = Trimmed(std::string(line.substr(14)));
    }
    return size * count;
}

// Opens the partial file on its lane: appending (a resume) or from byte 0 (O_TRUNC). Files
// are created on the lanes, so the transfer thread never waits for a directory.
bool OpenPartial(FileState& f, bool append) {
    if (f.diskFailed.load(std::memory_order_relaxed))
        return false;
    // A file that is never resumed needs no name until it is verified: an unnamed file,
    // linked in at the end, costs its folder one change instead of two (create, rename).
    if (f.fd < 0 && f.item->Size < kResumeMinBytes) {
        f.fd = ::open(f.item->TempPath.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        f.anonymous = f.fd >= 0;
    }
    if (f.fd < 0)
        f.fd = ::open(f.item->TempPath.c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (f.fd < 0) {
        f.diskError = "cannot create " + f.item->TempPath.string() + ": " + std::strerror(errno);
        f.diskFailed.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

// The first body bytes decide what the answer means for the partial file.
bool BeginBody(Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {  // a redirect's own body: not the file's
        t.redirectBody = true;
        return true;
    }
    if (status == 206 && t.resuming) {
        const std::string expected = "bytes " + std::to_string(t.offset) + "-";
        if (!t.contentRange.starts_with(expected)) {
            t.error = "range answer from the wrong offset: " + t.contentRange;
            t.clearPartial = true;
            return false;
        }
        t.begin = [f = t.file] { OpenPartial(*f, true); };  // continues the partial
    } else if (status == 200) {
        const bool restart = t.offset > 0;  // the server restarts the file: drop the partial
        if (restart) {
            t.inflight->fetch_sub(t.offset, std::memory_order_relaxed);
            t.offset = t.written = 0;
        }
        // On the lane, before the first bytes: the file starts from byte 0 and keeps this ETag.
        const std::string etag = t.file->item->Size >= kResumeMinBytes ? t.etag : std::string();
        t.begin = [f = t.file, restart, etag, stale = t.hadPartial] {
            if (!OpenPartial(*f, false))
                return;
            const int fd = f->fd;
            const DownloadItem& it = *f->item;
            if (restart) {
                f->hash.Reset();
                f->hashed = 0;
            }
            std::error_code ec;
            if (f->sidecar) {
                fs::remove(EtagPath(it.TempPath), ec);
                f->sidecar = false;
            }
            if (etag.empty()) {
                if (stale)
                    ::fremovexattr(fd, kEtagAttribute);
            } else if (!WriteEtag(fd, it.TempPath, etag, &f->sidecar)) {
                f->diskError = "cannot keep the ETag of " + it.TempPath.filename().string();
                f->diskFailed.store(true, std::memory_order_release);
            }
        };
    } else {
        if (status == 416)
            t.clearPartial = true;
        t.error = "HTTP " + std::to_string(status);
        return false;
    }
    t.started = true;
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t.started && !t.redirectBody && !BeginBody(t))
        return CURL_WRITEFUNC_ERROR;
    if (t.redirectBody)
        return n;
    const DownloadItem& item = *t.file->item;
    if (t.written + static_cast<int64_t>(n) > item.Size) {
        t.error = "more bytes than the declared size " + std::to_string(item.Size);
        t.clearPartial = true;
        return CURL_WRITEFUNC_ERROR;
    }
    FileState& file = *t.file;
    if (file.diskFailed.load(std::memory_order_acquire)) {
        t.diskError = file.diskError;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!t.chunk) {
        t.chunk = std::make_shared<std::vector<uint8_t>>();
        // No bigger than the file: large blocks come from mmap, and unmapping them per file
        // costs every thread a TLB flush.
        t.chunk->reserve(static_cast<std::size_t>(std::min<int64_t>(kChunkBytes, item.Size - t.written)));
    }
    t.chunk->insert(t.chunk->end(), reinterpret_cast<const uint8_t*>(data),
                    reinterpret_cast<const uint8_t*>(data) + n);
    if (t.chunk->size() >= kChunkBytes)
        t.Flush();
    t.written += static_cast<int64_t>(n);
    t.inflight->fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
    t.lastByte = Clock::now();
    return n;
}

// Stall and minimum-rate checks, called by libcurl at least once a second.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (now - t.lastByte > std::chrono::seconds(t.options->TimeoutSeconds)) {
        t.error = "no data for " + std::to_string(t.options->TimeoutSeconds) + " s";
        return 1;
    }
    const auto window = std::chrono::milliseconds(t.options->MinRateWindowMs);
    if (t.options->MinBytesPerSecond > 0 && now - t.windowStart >= window) {
        const int64_t got = t.written - t.windowBytes;
        const int64_t wanted = t.options->MinBytesPerSecond * t.options->MinRateWindowMs / 1000;
        if (got < wanted && t.written < t.file->item->Size) {
            t.error = "slower than " + std::to_string(t.options->MinBytesPerSecond) + " bytes/s";
            return 1;
        }
        t.windowStart = now;
        t.windowBytes = t.written;
    }
    return 0;
}

}  // namespace

void Downloader::Run() {
    auto shared = _shared;
    std::vector<FileState> files(_items.size());
    // What the lanes report back about files whose transfer ended (see `finish`).
    struct Completion {
        FileState* file;
        std::string error;
        bool disk = false;      // fails the whole download
        bool verified = false;  // moved into place
    };
    std::mutex completionMutex;
    std::vector<Completion> completions;
    std::atomic<CURLM*> wakeup{nullptr};
    int finalizing = 0;
    const int laneCount = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    Lanes lanes(std::min<int>(laneCount, std::max<int>(1, static_cast<int>(_items.size()))), 8 << 20);
    std::deque<FileState*> queue;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        files[i].item = &_items[i];
        files[i].lane = static_cast<int>(i % static_cast<std::size_t>(lanes.Count()));
        queue.push_back(&files[i]);
    }

    std::atomic<int64_t> inflight{0};  // bytes written by attempts in progress
    int64_t verifiedBytes = 0;
    int verifiedCount = 0;
    int64_t reportedBytes = 0;
    auto lastReport = Clock::now() - kProgressInterval;
    std::string failure;

    auto report = [&](bool force) {
        const auto now = Clock::now();
        if (!force && now - lastReport < kProgressInterval)
            return;
        lastReport = now;
        reportedBytes = std::min(_totalBytes, std::max(reportedBytes, verifiedBytes + inflight.load()));
        if (!shared->progress)
            return;
        shared->Post([shared, tc = _totalCount, c = verifiedCount, tb = _totalBytes, b = reportedBytes] {
            shared->progress(tc, c, tb, b);
        });
    };
    auto fileError = [&](const DownloadItem& item, const std::string& error) {
        if (shared->error)
            shared->Post([shared, name = item.FileName, error] { shared->error(name, error); });
    };

    // Free space, counting the partial files already on disk.
    {
        int64_t needed = 0;
        std::vector<fs::path> folders;
        for (const auto& item : _items) {
            std::error_code ec;
            for (const fs::path& folder : {item.TempPath.parent_path(), item.FinalPath.parent_path()}) {
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                    fs::create_directories(folder, ec);
                    folders.push_back(folder);
                }
            }
            const int64_t partial = std::max<int64_t>(0, FileSize(item.TempPath));
            needed += std::max<int64_t>(0, item.Size - std::min(partial, item.Size));
        }
        if (!_items.empty()) {
            struct statvfs vfs {};
            if (::statvfs(_items.front().TempPath.parent_path().c_str(), &vfs) == 0) {
                const int64_t available =
                    static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
                if (available < needed) {
                    failure = "not enough free space: " + std::to_string(needed) + " bytes needed, " +
                              std::to_string(available) + " available";
                }
            } else {
                failure = std::string("cannot check free space: ") + std::strerror(errno);
            }
            if (!failure.empty())
                fileError(_items.front(), failure);
        }
    }

    CURLM* multi = nullptr;
    if (failure.empty()) {
        try {
            multi = curlsupport::CurlPolicy::NewMultiHandle();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (multi != nullptr) {
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(_options.MaxConnectionsPerHost));
        std::lock_guard lock(shared->mutex);
        shared->multi = multi;
    }

    const int cap = std::max(1, std::min(_options.MaxParallel, _options.MaxConnectionsPerHost));
    std::vector<std::unique_ptr<Transfer>> active;

    auto start = [&](FileState& file) {
        const DownloadItem& item = *file.item;
        auto t = std::make_unique<Transfer>();
        t->file = &file;
        t->options = &_options;
        t->inflight = &inflight;
        t->lanes = &lanes;
        const int64_t partial = FileSize(item.TempPath);
        const std::string etag = partial > 0 && item.Size >= kResumeMinBytes
                                     ? ReadEtag(item.TempPath, &file.sidecar)
                                     : std::string();
        t->hadPartial = partial > 0;
        if (partial > 0 && partial < item.Size && !etag.empty()) {
            if (file.hashed != partial) {  // left by an earlier run (or another attempt's state is stale)
                file.hash.Reset();
                file.hashed = HashPrefix(item.TempPath, partial, file.hash) ? partial : -1;
            }
        }
        t->resuming = partial > 0 && partial < item.Size && !etag.empty() && file.hashed == partial;
        if (!t->resuming) {
            std::error_code ec;
            if (partial > 0) {
                fs::remove(EtagPath(item.TempPath), ec);
                file.sidecar = false;
            }
            file.hash.Reset();
            file.hashed = 0;
        }
        t->offset = t->written = t->resuming ? partial : 0;
        inflight += t->written;
        t->easy = curl_easy_init();
        CURL* e = t->easy;
        curlsupport::CurlPolicy::ApplyTransferPolicy(e, _options.CaFile);
        const std::string& host = _hosts[static_cast<std::size_t>(file.attempts) % _hosts.size()];
        const std::string url = host + "/" + item.RemotePath;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(_options.TimeoutSeconds));
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE,
                         static_cast<long>(std::clamp<int64_t>(item.Size, 16 * 1024, 256 * 1024)));
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        if (t->resuming) {
            t->headers = curl_slist_append(t->headers, ("If-Range: " + etag).c_str());
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
            curl_easy_setopt(e, CURLOPT_RANGE, (std::to_string(partial) + "-").c_str());
        }
        // Redirects by the application's one rule; the attempt's duration is bounded by the
        // stall and rate checks, not by a total time-out.
        t->follower.Start(url, "GET", kMaxRedirects, 0);
        t->lastByte = t->windowStart = Clock::now();
        t->windowBytes = t->written;
        curl_multi_add_handle(multi, e);
        active.push_back(std::move(t));
    };

    auto retryOrFail = [&](FileState& file, const std::string& error) {
        ++file.attempts;
        if (file.attempts > _options.FailedTryAgain) {
            fileError(*file.item, error);
            failure = file.item->FileName + ": " + error;
            return;
        }
        const int shift = std::min(file.attempts - 1, 5);
        const auto delay = std::min(std::chrono::milliseconds(int64_t(_options.RetryDelayMs) << shift),
                                    std::chrono::milliseconds(8000));
        file.notBefore = Clock::now() + delay;
        queue.push_back(&file);
    };

    // A transfer ended: what the network says is decided here; the bytes' hash, the move
    // into place and the cleaning of a bad partial run on the file's lane after its writes,
    // which reports back through `completions` (the transfer thread never waits for a disk).
    auto finish = [&](Transfer& t, CURLcode code) {
        FileState& file = *t.file;
        const DownloadItem& item = *file.item;
        inflight -= t.written;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        std::string error = t.diskError.empty() ? t.error : t.diskError;
        if (error.empty() && code != CURLE_OK)
            error = curl_easy_strerror(code);
        if (error.empty() && !t.started) {  // no body at all
            if (status == 200 && item.Size == 0 && BeginBody(t)) {
            } else {
                if (status == 416)
                    t.clearPartial = true;
                error = status == 200 || status == 206 ? "empty answer" : "HTTP " + std::to_string(status);
            }
        }
        if (error.empty() && t.written != item.Size) {
            // A whole answer that is short (a cut transfer is a curl error instead): the
            // server's file is not the declared one, so resuming it would be pointless.
            error = "short file: " + std::to_string(t.written) + " bytes";
            t.clearPartial = true;
        }
        ++finalizing;
        // The last bytes ride with the check (a small file then costs one lane job).
        auto last = std::move(t.chunk);
        const auto lastSize = last ? static_cast<int64_t>(last->size()) : 0;
        lanes.Submit(file, lastSize,
                     [&, fileState = &file, error, disk = !t.diskError.empty(), clearPartial = t.clearPartial,
                      last = std::move(last), begin = std::move(t.begin)] {
                         FileState& f = *fileState;
                         const DownloadItem& it = *f.item;
                         if (begin)
                             begin();
                         if (last && !last->empty())
                             WriteAndHash(f, *last);
                         Completion c{&f, error, disk, false};
                         // The file stays open until it is verified and in place.
                         const int fd = f.fd;
                         const int unnamed = f.anonymous ? f.fd : -1;
                         f.fd = -1;
                         f.anonymous = false;
                         bool clear = clearPartial;
                         std::error_code ec;
                         if (f.diskFailed.load(std::memory_order_acquire)) {
                             c.disk = true;
                             c.error = f.diskError;
                         } else if (error.empty()) {
                             const std::string got = f.hash.FinalHex();
                             f.hashed = 0;
                             if (got != it.Sha256) {
                                 c.error = "SHA-256 mismatch";
                                 clear = true;
                             } else {
                                 if (unnamed >= 0) {
                                     const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
                                     if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, it.FinalPath.c_str(),
                                                  AT_SYMLINK_FOLLOW) != 0 &&
                                         errno != EEXIST)  // the same verified bytes are there already
                                         ec = std::error_code(errno, std::generic_category());
                                 } else {
                                     fs::rename(it.TempPath, it.FinalPath, ec);
                                 }
                                 if (ec) {
                                     c.disk = true;
                                     c.error =
                                         "cannot move " + it.FileName + " into the cache: " + ec.message();
                                 } else {
                                     if (f.sidecar)
                                         fs::remove(EtagPath(it.TempPath), ec);
                                     c.verified = true;
                                 }
                             }
                         }
                         if (fd >= 0)
                             ::close(fd);
                         if (!c.verified && !c.disk && clear) {
                             fs::remove(it.TempPath, ec);
                             fs::remove(EtagPath(it.TempPath), ec);
                             f.hash.Reset();
                             f.hashed = 0;
                         }
                         {
                             std::lock_guard lock(completionMutex);
                             completions.push_back(std::move(c));
                         }
                         if (CURLM* m = wakeup.load())
                             curl_multi_wakeup(m);
                     });
    };

    auto complete = [&](Completion& c) {
        --finalizing;
        FileState& file = *c.file;
        if (c.disk) {
            fileError(*file.item, c.error);
            if (failure.empty())
                failure = c.error;
        } else if (c.verified) {
            file.done = true;
            ++verifiedCount;
            verifiedBytes += file.item->Size;
            report(true);
        } else {
            retryOrFail(file, c.error);
        }
    };

    auto drop = [&](Transfer& t) {
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
        curl_slist_free_all(t.headers);
        t.chunk.reset();  // a cancelled attempt: the partial file ends at what the lane wrote
    };

    wakeup = multi;
    while (failure.empty() && multi != nullptr) {
        if (shared->cancel) {
            failure = "cancelled";
            break;
        }
        const auto now = Clock::now();
        Clock::time_point nextRetry = Clock::time_point::max();
        for (std::size_t n = queue.size(); n > 0 && static_cast<int>(active.size()) < cap && failure.empty();
             --n) {
            FileState* file = queue.front();
            queue.pop_front();
            if (file->notBefore <= now)
                start(*file);
            else {
                nextRetry = std::min(nextRetry, file->notBefore);
                queue.push_back(file);
            }
        }
        if (!failure.empty())
            break;
        if (active.empty() && queue.empty() && finalizing == 0)
            break;

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        bool finished = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            finished = true;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            CURLcode code = message->data.result;
            long hopStatus = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &hopStatus);
            if (hopStatus >= 300 && hopStatus < 400 && !t->started && t->error.empty() &&
                t->diskError.empty()) {
                const curlsupport::RedirectStep step = t->follower.Next(t->easy, code, t->headers);
                if (step.kind == curlsupport::RedirectStep::Kind::Follow) {
                    t->redirectBody = false;
                    t->etag.clear();
                    t->contentRange.clear();
                    curl_multi_remove_handle(multi, t->easy);
                    curl_multi_add_handle(multi, t->easy);
                    continue;
                }
                t->redirectBody = false;
                if (step.kind == curlsupport::RedirectStep::Kind::Refused) {
                    t->error = step.error;
                } else {
                    t->error = "HTTP " + std::to_string(hopStatus);
                }
            }
            finish(*t, code);
            drop(*t);
            std::erase_if(active, [t](const auto& p) { return p.get() == t; });
            if (!failure.empty())
                break;
        }
        std::vector<Completion> done;
        {
            std::lock_guard lock(completionMutex);
            done.swap(completions);
        }
        for (auto& c : done) {
            finished = true;
            complete(c);
        }
        if (!failure.empty())
            break;
        report(false);
        // While transfers run the poll is short: measured, with a long time-out the polls
        // between small files often ran to its end although the next answers were due, and
        // a thousand 64 KiB files took twice as long. Idle (only retries waiting), 100 ms.
        int waitMs = active.empty() ? 100 : 5;
        if (nextRetry != Clock::time_point::max()) {
            const auto until =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextRetry - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<int64_t>(until, 0, 100));
        }
        // A finished transfer frees a slot: start the next file at once instead of waiting.
        const bool slotFree = finished && static_cast<int>(active.size()) < cap && !queue.empty();
        // Nothing left at all: the loop ends at its top, without a last idle poll.
        const bool allDone = active.empty() && queue.empty() && finalizing == 0;
        if (!slotFree && !allDone && (!active.empty() || finalizing > 0 || waitMs > 0))
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }

    for (auto& t : active) {
        inflight -= t->written;
        drop(*t);
    }
    active.clear();
    lanes.Stop();  // every write, close and check has run; no lane touches the multi handle now
    wakeup = nullptr;
    for (auto& file : files) {  // partials of cancelled attempts
        if (file.fd >= 0)
            ::close(file.fd);
    }
    if (multi != nullptr) {
        {
            std::lock_guard lock(shared->mutex);
            shared->multi = nullptr;
        }
        curlsupport::CurlPolicy::ReleaseMultiHandle(multi);
    }

    if (failure.empty())
        failure = SyncDownloaded(_items);
    const bool ok = failure.empty();
    if (ok) {
        verifiedBytes = _totalBytes;
        if (_totalCount > 0)
            report(true);
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->failure = failure;
    }
    _done = true;
    shared->Post([shared, ok] {
        bool result = ok;
        if (shared->completed) {
            std::string why = shared->completed(ok);
            if (ok && !why.empty()) {
                std::lock_guard lock(shared->mutex);
                shared->failure = std::move(why);
                result = false;
            }
        }
        shared->promise.TrySetResult(result);
    });
}

}  // namespace assetpkg
