#include "platform/assetpkg/Downloader.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>

#include "async/Dispatcher.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/curl/CurlPolicy.h"

namespace assetpkg {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 5;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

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
    std::function<void(bool)> completed;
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
    if (_worker.joinable())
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
        _worker = std::thread([this] { Run(); });
    }
    return _shared->promise.GetTask();
}

namespace {

struct FileState {
    const DownloadItem* item = nullptr;
    int attempts = 0;
    Clock::time_point notBefore{};
    Sha256 hash;
    int64_t hashed = 0;  // bytes of the temporary file already in `hash`
    bool done = false;
};

struct Transfer {
    FileState* file = nullptr;
    CURL* easy = nullptr;
    int fd = -1;
    int64_t offset = 0;   // bytes on disk before this attempt (a resume)
    int64_t written = 0;  // bytes on disk now
    bool resuming = false;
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

// The first body bytes decide what the answer means for the partial file.
bool BeginBody(Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const DownloadItem& item = *t.file->item;
    if (status == 206 && t.resuming) {
        const std::string expected = "bytes " + std::to_string(t.offset) + "-";
        if (!t.contentRange.starts_with(expected)) {
            t.error = "range answer from the wrong offset: " + t.contentRange;
            t.clearPartial = true;
            return false;
        }
    } else if (status == 200) {
        if (t.offset > 0) {  // the server restarts the file: drop the partial
            if (::ftruncate(t.fd, 0) != 0 || ::lseek(t.fd, 0, SEEK_SET) != 0) {
                t.diskError = std::strerror(errno);
                return false;
            }
            t.offset = t.written = 0;
            t.file->hash.Reset();
            t.file->hashed = 0;
        }
        std::error_code ec;
        fs::remove(EtagPath(item.TempPath), ec);
        if (!t.etag.empty() && !WriteSmall(EtagPath(item.TempPath), t.etag)) {
            t.diskError = "cannot write " + EtagPath(item.TempPath).string();
            return false;
        }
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
    if (!t.started && !BeginBody(t))
        return CURL_WRITEFUNC_ERROR;
    const DownloadItem& item = *t.file->item;
    if (t.written + static_cast<int64_t>(n) > item.Size) {
        t.error = "more bytes than the declared size " + std::to_string(item.Size);
        t.clearPartial = true;
        return CURL_WRITEFUNC_ERROR;
    }
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t.diskError = "cannot write " + item.TempPath.filename().string() + ": " + std::strerror(errno);
            return CURL_WRITEFUNC_ERROR;
        }
        done += static_cast<size_t>(w);
    }
    t.file->hash.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), n));
    t.file->hashed += static_cast<int64_t>(n);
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
    std::deque<FileState*> queue;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        files[i].item = &_items[i];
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
        for (const auto& item : _items) {
            std::error_code ec;
            fs::create_directories(item.TempPath.parent_path(), ec);
            fs::create_directories(item.FinalPath.parent_path(), ec);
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
        const int64_t partial = FileSize(item.TempPath);
        const std::string etag = partial > 0 ? Trimmed(ReadSmall(EtagPath(item.TempPath))) : std::string();
        if (partial > 0 && partial < item.Size && !etag.empty()) {
            if (file.hashed != partial) {  // left by an earlier run (or another attempt's state is stale)
                file.hash.Reset();
                file.hashed = HashPrefix(item.TempPath, partial, file.hash) ? partial : -1;
            }
        }
        t->resuming = partial > 0 && partial < item.Size && !etag.empty() && file.hashed == partial;
        if (!t->resuming) {
            std::error_code ec;
            fs::remove(EtagPath(item.TempPath), ec);
            file.hash.Reset();
            file.hashed = 0;
        }
        t->fd = ::open(item.TempPath.c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | (t->resuming ? O_APPEND : O_TRUNC), 0644);
        if (t->fd < 0) {
            failure = "cannot create " + item.TempPath.string() + ": " + std::strerror(errno);
            return;
        }
        t->offset = t->written = t->resuming ? partial : 0;
        inflight += t->written;
        t->easy = curl_easy_init();
        CURL* e = t->easy;
        curlsupport::CurlPolicy::ApplyTransferPolicy(e, _options.CaFile, kMaxRedirects);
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
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        if (t->resuming) {
            t->headers = curl_slist_append(t->headers, ("If-Range: " + etag).c_str());
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
            curl_easy_setopt(e, CURLOPT_RANGE, (std::to_string(partial) + "-").c_str());
        }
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

    auto finish = [&](Transfer& t, CURLcode code) {
        FileState& file = *t.file;
        const DownloadItem& item = *file.item;
        inflight -= t.written;
        ::close(t.fd);
        t.fd = -1;
        if (!t.diskError.empty()) {
            fileError(item, t.diskError);
            failure = t.diskError;
            return;
        }
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        std::string error = t.error;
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
        std::error_code ec;
        if (error.empty()) {
            const std::string got = file.hash.FinalHex();
            file.hashed = 0;
            if (got != item.Sha256) {
                error = "SHA-256 mismatch";
                t.clearPartial = true;
            } else {
                fs::rename(item.TempPath, item.FinalPath, ec);
                if (ec) {
                    failure = "cannot move " + item.FileName + " into the cache: " + ec.message();
                    fileError(item, failure);
                    return;
                }
                fs::remove(EtagPath(item.TempPath), ec);
                file.done = true;
                ++verifiedCount;
                verifiedBytes += item.Size;
                report(true);
                return;
            }
        }
        if (t.clearPartial) {
            fs::remove(item.TempPath, ec);
            fs::remove(EtagPath(item.TempPath), ec);
            file.hash.Reset();
            file.hashed = 0;
        }
        retryOrFail(file, error);
    };

    auto drop = [&](Transfer& t) {
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
        curl_slist_free_all(t.headers);
        if (t.fd >= 0)
            ::close(t.fd);
    };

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
        if (active.empty() && queue.empty())
            break;

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = message->data.result;
            finish(*t, code);
            drop(*t);
            std::erase_if(active, [t](const auto& p) { return p.get() == t; });
            if (!failure.empty())
                break;
        }
        if (!failure.empty())
            break;
        report(false);
        int waitMs = 100;
        if (nextRetry != Clock::time_point::max()) {
            const auto until =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextRetry - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<int64_t>(until, 0, 100));
        }
        if (!active.empty() || waitMs > 0)
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }

    for (auto& t : active) {
        inflight -= t->written;
        drop(*t);
    }
    active.clear();
    if (multi != nullptr) {
        {
            std::lock_guard lock(shared->mutex);
            shared->multi = nullptr;
        }
        curlsupport::CurlPolicy::ReleaseMultiHandle(multi);
    }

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
        if (shared->completed)
            shared->completed(ok);
        shared->promise.TrySetResult(ok);
    });
}

}  // namespace assetpkg
