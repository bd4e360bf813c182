#include "platform/assetpkg/detail/DownloadRun.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "async/Dispatcher.h"
#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/delta/DeltaFetch.h"
#include "platform/assetpkg/delta/DeltaPlan.h"
#include "platform/assetpkg/detail/Files.h"
#include "platform/assetpkg/detail/PartialFile.h"
#include "platform/assetpkg/detail/WriteLanes.h"
#include "platform/curl/CurlPolicy.h"
#include "platform/curl/CurlRedirects.h"
#include "platform/curl/ResponseHead.h"

namespace assetpkg::detail {
namespace {

namespace fs = std::filesystem;

constexpr auto kProgressInterval = std::chrono::milliseconds(50);
constexpr long kMaxRedirects = 5;
constexpr std::size_t kChunkBytes = std::size_t{512} * 1024;
// At most this many bytes wait for the lanes; beyond it the transfers pause.
constexpr int64_t kMaxQueuedBytes = 8 << 20;
// Files at least this large hash on a hash lane beside their lane's writes.
constexpr int64_t kSplitHashBytes = int64_t{8} << 20;

}  // namespace

int CountedFiles(const std::vector<DownloadItem>& items) {
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const auto& i) { return !i.Optional; }));
}

int64_t PlannedBytes(const std::vector<DownloadItem>& items) {
    int64_t total = 0;
    for (const auto& item : items) {
        if (!item.Optional)
            total += item.Delta ? item.Delta->PlannedBytes : item.Size;
    }
    return total;
}

void DownloadShared::Post(std::function<void()> work) {
    if (dispatcher != nullptr)
        dispatcher->Post(std::move(work));
    else
        work();
}

struct DownloadRun::FileState : PartialFile {
    int attempts = 0;
    Clock::time_point notBefore{};
    bool done = false;
};

struct DownloadRun::Completion {
    FileState* file;
    std::string error;
    FailureKind kind = FailureKind::None;
    bool disk = false;      // fails the whole download
    bool verified = false;  // moved into place
};

// One attempt at one file: libcurl's easy handle and what its callbacks decide.
struct DownloadRun::Transfer {
    FileState* file = nullptr;
    WriteLanes* lanes = nullptr;
    std::shared_ptr<std::vector<uint8_t>> chunk;  // bytes not yet handed to the lane
    // What the lane does before the first bytes (open, restart, keep the ETag); handed over
    // with the first chunk, so that a small file costs the lane one job.
    std::function<void()> begin;
    CURL* easy = nullptr;
    int64_t offset = 0;   // bytes on disk before this attempt (a resume)
    int64_t written = 0;  // bytes on disk now
    bool resuming = false;
    bool redirectBody = false;  // the hop's answer is a redirect: its body is dropped
    curlsupport::RedirectFollower follower;
    bool started = false;  // the first body byte's status was checked
    bool clearPartial = false;
    std::string etag;
    std::string contentRange;
    std::string error;  // why the attempt failed
    FailureKind kind = FailureKind::None;
    std::string diskError;  // a failed write: fails the whole download
    FailureKind diskKind = FailureKind::None;

    // The attempt fails (the first reason is kept).
    void Fail(FailureKind k, std::string why) {
        if (!error.empty())
            return;
        error = std::move(why);
        kind = k;
    }
    curl_slist* headers = nullptr;
    curlsupport::ResponseHead head;  // the answer's head, for the one completion rule
    const DownloaderOptions* options = nullptr;
    Clock::time_point lastByte;
    Clock::time_point windowStart;
    int64_t windowBytes = 0;
    std::atomic<int64_t>* inflight = nullptr;
    std::atomic<int64_t>* transferred = nullptr;  // the download's count of body bytes

    void Flush();
    bool BeginBody();
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

void DownloadRun::Transfer::Flush() {
    if (begin) {
        lanes->Submit(*file, 0, std::move(begin));
        begin = nullptr;
    }
    if (chunk && !chunk->empty()) {
        const auto size = static_cast<int64_t>(chunk->size());
        if (file->hashLane >= 0) {  // both jobs hold the bytes: both count for the bound
            lanes->Submit(*file, size, [f = file, bytes = chunk] { (void)WriteOnly(*f, *bytes); });
            lanes->SubmitHash(*file, size, [f = file, bytes = std::move(chunk)] { HashOnly(*f, *bytes); });
        } else {
            lanes->Submit(*file, size, [f = file, bytes = std::move(chunk)] { WriteAndHash(*f, *bytes); });
        }
    }
    chunk.reset();
}

size_t DownloadRun::Transfer::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    t.head.OnLine(line);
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
bool DownloadRun::Transfer::BeginBody() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {  // a redirect's own body: not the file's
        redirectBody = true;
        return true;
    }
    if (status == 206 && resuming) {
        const std::string expected = "bytes " + std::to_string(offset) + "-";
        if (!contentRange.starts_with(expected)) {
            Fail(FailureKind::Network, "range answer from the wrong offset: " + contentRange);
            clearPartial = true;
            return false;
        }
        begin = [f = file] { OpenPartial(*f, true); };  // continues the partial
    } else if (status == 200) {
        const bool restart = offset > 0;  // the server restarts the file: drop the partial
        if (restart) {
            inflight->fetch_sub(offset, std::memory_order_relaxed);
            offset = written = 0;
        }
        // The file has no lane jobs before its first bytes, so its hash starts over here
        // (a hash lane may take the next bytes before the file's lane runs `begin`).
        if (restart) {
            file->hash.Reset();
            file->hashed = 0;
        }
        // On the lane, before the first bytes: the file starts from byte 0 and keeps this ETag.
        const std::string keep = file->item->Size >= kResumeMinBytes ? etag : std::string();
        begin = [f = file, keep] {
            if (OpenPartial(*f, false))
                KeepEtag(*f, keep);
        };
    } else {
        if (status == 416)
            clearPartial = true;
        Fail(FailureKind::HttpStatus, "HTTP " + std::to_string(status));
        return false;
    }
    started = true;
    return true;
}

size_t DownloadRun::Transfer::OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t.started && !t.redirectBody && !t.BeginBody())
        return CURL_WRITEFUNC_ERROR;
    if (t.redirectBody)
        return n;
    const DownloadItem& item = *t.file->item;
    if (t.written + static_cast<int64_t>(n) > item.Size) {
        t.Fail(FailureKind::TooLong, "more bytes than the declared size " + std::to_string(item.Size));
        t.clearPartial = true;
        return CURL_WRITEFUNC_ERROR;
    }
    FileState& file = *t.file;
    if (file.diskFailed.load(std::memory_order_acquire)) {
        t.diskError = file.diskError;
        t.diskKind = file.diskKind;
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
    t.transferred->fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
    t.lastByte = Clock::now();
    return n;
}

// Stall and minimum-rate checks, called by libcurl at least once a second.
int DownloadRun::Transfer::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (now - t.lastByte > std::chrono::seconds(t.options->TimeoutSeconds)) {
        t.Fail(FailureKind::Stalled, "no data for " + std::to_string(t.options->TimeoutSeconds) + " s");
        return 1;
    }
    const auto window = std::chrono::milliseconds(t.options->MinRateWindowMs);
    if (t.options->MinBytesPerSecond > 0 && now - t.windowStart >= window) {
        const int64_t got = t.written - t.windowBytes;
        const int64_t wanted = t.options->MinBytesPerSecond * t.options->MinRateWindowMs / 1000;
        if (got < wanted && t.written < t.file->item->Size) {
            t.Fail(FailureKind::TooSlow,
                   "slower than " + std::to_string(t.options->MinBytesPerSecond) + " bytes/s");
            return 1;
        }
        t.windowStart = now;
        t.windowBytes = t.written;
    }
    return 0;
}

DownloadRun::DownloadRun(const std::vector<DownloadItem>& items, const std::vector<std::string>& hosts,
                         const DownloaderOptions& options, std::shared_ptr<DownloadShared> shared)
    : _items(items),
      _hosts(hosts),
      _options(options),
      _shared(std::move(shared)),
      _files(items.size()),
      _lastReport(Clock::now() - kProgressInterval) {
    _totalCount = CountedFiles(_items);
    _totalBytes = PlannedBytes(_items);
    const int laneCount = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    const int lanes = std::min<int>(laneCount, std::max<int>(1, static_cast<int>(_items.size())));
    // Large files hash on hash lanes while their lanes write: hashing and writing one file
    // on one core each would make a single large file take their sum.
    const auto large = [](const DownloadItem& item) { return item.Size >= kSplitHashBytes; };
    const int largeFiles = static_cast<int>(std::count_if(_items.begin(), _items.end(), large));
    _lanes = std::make_unique<WriteLanes>(lanes, kMaxQueuedBytes, std::min(lanes, largeFiles));
    int nextHashLane = 0;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        _files[i].item = &_items[i];
        _files[i].lane = static_cast<int>(i % static_cast<std::size_t>(_lanes->Count()));
        if (large(_items[i]))
            _files[i].hashLane = nextHashLane++ % _lanes->HashCount();
        _queue.push_back(&_files[i]);
    }
    _cap = std::max(1, std::min(_options.MaxParallel, _options.MaxConnectionsPerHost));
}

DownloadRun::~DownloadRun() {
    Close();
}

void DownloadRun::Report(bool force) {
    const auto now = Clock::now();
    if (!force && now - _lastReport < kProgressInterval)
        return;
    _lastReport = now;
    _reportedBytes = std::min(_totalBytes, std::max(_reportedBytes, _verifiedBytes + _inflight.load()));
    if (!_shared->progress)
        return;
    _shared->Post([shared = _shared, tc = _totalCount, c = _verifiedCount, tb = _totalBytes,
                   b = _reportedBytes] { shared->progress(tc, c, tb, b); });
}

void DownloadRun::FileError(const DownloadItem& item, const std::string& error) {
    if (_shared->error)
        _shared->Post([shared = _shared, name = item.FileName, error] { shared->error(name, error); });
}

// Free space, counting the partial files already on disk.
void DownloadRun::CheckFreeSpace() {
    int64_t needed = 0;
    std::vector<std::string_view> folders;  // compared as text: the items share a few
    for (const auto& item : _items) {
        std::error_code ec;
        for (const std::string_view folder : {FolderOf(item.TempPath), FolderOf(item.FinalPath)}) {
            if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                fs::create_directories(fs::path(folder), ec);
                folders.push_back(folder);
            }
        }
        // Only a resumable file can have a partial on disk worth counting.
        const int64_t partial =
            item.Size >= kResumeMinBytes ? std::max<int64_t>(0, FileSize(item.TempPath)) : 0;
        needed += std::max<int64_t>(0, item.Size - std::min(partial, item.Size));
    }
    if (_items.empty())
        return;
    struct statvfs vfs {};
    if (::statvfs(_items.front().TempPath.parent_path().c_str(), &vfs) == 0) {
        const int64_t available = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
        if (available < needed) {
            Fail(FailureKind::DiskFull, "not enough free space: " + std::to_string(needed) +
                                            " bytes needed, " + std::to_string(available) + " available");
        }
    } else {
        const int error = errno;
        Fail(DiskKindOf(error), std::string("cannot check free space: ") + std::strerror(error));
    }
    if (!_failure.empty())
        FileError(_items.front(), _failure);
}

void DownloadRun::RunDeltas() {
    std::vector<FileState*> deltas;
    for (auto& file : _files) {
        if (file.item->Delta)
            deltas.push_back(&file);
    }
    // Up to four files at once, as whole files are fetched side by side; each lane takes the
    // next file (its thread keeps its connection from one to the next). After a fatal end no
    // lane starts another file; the outcomes are taken in file order.
    std::vector<delta::DeltaOutcome> outcomes(deltas.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex reporting;
    const auto lane = [&] {
        for (std::size_t i = next++; i < deltas.size() && !stop.load(); i = next++) {
            int64_t got = 0;
            outcomes[i] = delta::AssembleDelta(*deltas[i]->item, _hosts, _options, _shared->cancel,
                                               [&](int64_t bytes) {
                                                   got += bytes;
                                                   _inflight += bytes;
                                                   const std::lock_guard lock(reporting);
                                                   Report(false);
                                               },
                                               {&_shared->transferred, &_shared->requests});
            _inflight -= got;
            if (outcomes[i].Result == delta::DeltaOutcome::End::Fatal)
                stop = true;
        }
    };
    if (_failure.empty() && !deltas.empty()) {
        std::vector<std::thread> lanes;
        for (std::size_t t = 1; t < std::min<std::size_t>(deltas.size(), 4); ++t)
            lanes.emplace_back(lane);
        lane();
        for (auto& thread : lanes)
            thread.join();
    }
    for (std::size_t i = 0; i < deltas.size() && _failure.empty(); ++i) {
        FileState& file = *deltas[i];
        const DownloadItem& item = *file.item;
        const delta::DeltaOutcome& outcome = outcomes[i];
        switch (outcome.Result) {
            case delta::DeltaOutcome::End::Done:
                file.done = true;
                ++_verifiedCount;
                _verifiedBytes += item.Delta->PlannedBytes;
                std::erase(_queue, &file);
                Report(true);
                break;
            case delta::DeltaOutcome::End::Fatal:
                if (outcome.Kind == FailureKind::Cancelled) {
                    Fail(FailureKind::Cancelled, "cancelled");
                } else {
                    FileError(item, outcome.Error);
                    Fail(outcome.Kind, item.FileName + ": " + outcome.Error);
                }
                return;
            case delta::DeltaOutcome::End::Fallback:
                PackageLog::Write(PackageLog::Level::Warning, item.FileName + ": no delta update (" +
                                                                  outcome.Error + "); fetching it whole");
                break;
        }
    }
}

void DownloadRun::OpenMulti() {
    try {
        _multi = curlsupport::CurlPolicy::NewMultiHandle();
    } catch (const std::exception& e) {
        Fail(FailureKind::Network, e.what());
        return;
    }
    curl_multi_setopt(_multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(_options.MaxConnectionsPerHost));
    std::lock_guard lock(_shared->mutex);
    _shared->multi = _multi;
}

void DownloadRun::Start(FileState& file) {
    const DownloadItem& item = *file.item;
    auto t = std::make_unique<Transfer>();
    t->file = &file;
    t->options = &_options;
    // An optional file is outside the totals, so its bytes are not shown as progress.
    t->inflight = item.Optional ? &_optionalInflight : &_inflight;
    t->transferred = &_shared->transferred;
    _shared->requests.fetch_add(1);
    t->lanes = _lanes.get();
    const ResumePoint resume = InspectPartial(file);
    t->resuming = resume.resume;
    t->offset = t->written = t->resuming ? resume.partial : 0;
    *t->inflight += t->written;
    t->easy = curl_easy_init();
    CURL* e = t->easy;
    curlsupport::CurlPolicy::ApplyTransferPolicy(e, _options.CaFile);
    const std::string& host = _hosts[static_cast<std::size_t>(file.attempts) % _hosts.size()];
    const std::string url = host + "/" + item.RemotePath;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(_options.TimeoutSeconds));
    curl_easy_setopt(
        e, CURLOPT_BUFFERSIZE,
        static_cast<long>(std::clamp<int64_t>(item.Size, int64_t{16} * 1024, int64_t{256} * 1024)));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    if (t->resuming) {
        t->headers = curl_slist_append(t->headers, ("If-Range: " + resume.etag).c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(e, CURLOPT_RANGE, (std::to_string(resume.partial) + "-").c_str());
    }
    // Redirects by the application's one rule; the attempt's duration is bounded by the
    // stall and rate checks, not by a total time-out.
    t->follower.Start(url, "GET", kMaxRedirects, 0);
    t->lastByte = t->windowStart = Clock::now();
    t->windowBytes = t->written;
    curl_multi_add_handle(_multi, e);
    _active.push_back(std::move(t));
}

void DownloadRun::Fail(FailureKind kind, std::string error) {
    if (!_failure.empty())
        return;
    _failure = std::move(error);
    _failureKind = kind;
}

void DownloadRun::RetryOrFail(FileState& file, const std::string& error, FailureKind kind) {
    ++file.attempts;
    if (file.item->Optional) {
        // Each host once, at once; then the download goes on without it.
        if (file.attempts < static_cast<int>(_hosts.size())) {
            _queue.push_back(&file);
            return;
        }
        PackageLog::Write(PackageLog::Level::Warning,
                          file.item->FileName + " (optional) not downloaded: " + error);
        return;
    }
    if (file.attempts > _options.FailedTryAgain) {
        FileError(*file.item, error);
        Fail(kind, file.item->FileName + ": " + error);
        return;
    }
    const int shift = std::min(file.attempts - 1, 5);
    const auto delay = std::min(std::chrono::milliseconds(int64_t(_options.RetryDelayMs) << shift),
                                std::chrono::milliseconds(8000));
    file.notBefore = Clock::now() + delay;
    _queue.push_back(&file);
}

// A transfer ended: what the network says is decided here; the bytes' hash, the move into
// place and the cleaning of a bad partial run on the file's lane after its writes, which
// reports back through `_completions` (the transfer thread never waits for a disk).
void DownloadRun::Finish(Transfer& t, CURLcode code) {
    FileState& file = *t.file;
    const DownloadItem& item = *file.item;
    *t.inflight -= t.written;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (!t.diskError.empty()) {
        t.error = t.diskError;
        t.kind = t.diskKind;
    }
    // Every libcurl failure is one of the network's (refused, cut, name, TLS, connect time);
    // the stall and rate checks set their own kinds before libcurl reports the abort.
    if (code != CURLE_OK)
        t.Fail(FailureKind::Network, curl_easy_strerror(code));
    // libcurl ends a connection cut inside the head with CURLE_OK, as an empty answer.
    if (!curlsupport::IsCompleteAnswer(code, t.head))
        t.Fail(FailureKind::Network, curlsupport::kCutHeadError);
    if (t.error.empty() && !t.started) {  // no body at all
        if (status == 200 && item.Size == 0 && t.BeginBody()) {
        } else if (status == 200 || status == 206) {
            t.Fail(FailureKind::Network, "empty answer");
        } else {
            if (status == 416)
                t.clearPartial = true;
            t.Fail(FailureKind::HttpStatus, "HTTP " + std::to_string(status));
        }
    }
    if (t.error.empty() && t.written != item.Size) {
        // A whole answer that is short (a cut transfer is a curl error instead): the server's
        // file is not the declared one, so resuming it would be pointless.
        t.Fail(FailureKind::HashMismatch, "short file: " + std::to_string(t.written) + " bytes");
        t.clearPartial = true;
    }
    ++_finalizing;
    // The last bytes ride with the check (a small file then costs one lane job).
    auto last = std::move(t.chunk);
    const auto lastSize = last ? static_cast<int64_t>(last->size()) : 0;
    _lanes->Submit(file, lastSize,
                   [this, f = &file, error = t.error, kind = t.kind, clear = t.clearPartial,
                    last = std::move(last), begin = std::move(t.begin)] {
                       if (begin)
                           begin();
                       if (f->hashLane >= 0) {  // the hash lane's bytes first
                           const bool written = last && !last->empty() && WriteOnly(*f, *last);
                           _lanes->WaitHashed(*f);
                           if (written)
                               HashOnly(*f, *last);
                       } else if (last && !last->empty()) {
                           WriteAndHash(*f, *last);
                       }
                       const Finished done = FinishPartial(*f, error, kind, clear);
                       {
                           std::lock_guard lock(_completionMutex);
                           _completions.push_back({f, done.error, done.kind, done.disk, done.verified});
                       }
                       if (CURLM* m = _wakeup.load())
                           curl_multi_wakeup(m);
                   });
}

void DownloadRun::Complete(Completion& c) {
    --_finalizing;
    FileState& file = *c.file;
    if (c.disk) {
        FileError(*file.item, c.error);
        Fail(c.kind, c.error);
    } else if (c.verified) {
        file.done = true;
        if (!file.item->Optional) {
            ++_verifiedCount;
            _verifiedBytes += file.item->Size;
            Report(true);
        }
    } else {
        RetryOrFail(file, c.error, c.kind);
    }
}

void DownloadRun::Drop(Transfer& t) {
    curl_multi_remove_handle(_multi, t.easy);
    curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headers);
    t.chunk.reset();  // a cancelled attempt: the partial file ends at what the lane wrote
}

bool DownloadRun::Turn() {
    if (_shared->cancel) {
        Fail(FailureKind::Cancelled, "cancelled");
        return false;
    }
    const auto now = Clock::now();
    Clock::time_point nextRetry = Clock::time_point::max();
    for (std::size_t n = _queue.size(); n > 0 && static_cast<int>(_active.size()) < _cap && _failure.empty();
         --n) {
        FileState* file = _queue.front();
        _queue.pop_front();
        if (file->notBefore <= now)
            Start(*file);
        else {
            nextRetry = std::min(nextRetry, file->notBefore);
            _queue.push_back(file);
        }
    }
    if (!_failure.empty())
        return false;
    if (_active.empty() && _queue.empty() && _finalizing == 0)
        return false;

    int running = 0;
    curl_multi_perform(_multi, &running);
    int left = 0;
    bool finished = false;
    while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        finished = true;
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
        CURLcode code = message->data.result;
        long hopStatus = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &hopStatus);
        if (hopStatus >= 300 && hopStatus < 400 && !curlsupport::IsCompleteAnswer(code, t->head)) {
            t->Fail(FailureKind::Network,
                    curlsupport::kCutHeadError);  // a half-received redirect is not followed
        } else if (hopStatus >= 300 && hopStatus < 400 && !t->started && t->error.empty() &&
                   t->diskError.empty()) {
            const curlsupport::RedirectStep step = t->follower.Next(t->easy, code, t->headers);
            if (step.kind == curlsupport::RedirectStep::Kind::Follow) {
                t->redirectBody = false;
                t->etag.clear();
                t->contentRange.clear();
                curl_multi_remove_handle(_multi, t->easy);
                curl_multi_add_handle(_multi, t->easy);
                continue;
            }
            t->redirectBody = false;
            if (step.kind == curlsupport::RedirectStep::Kind::Refused)
                t->Fail(FailureKind::Network, step.error);
            else
                t->Fail(FailureKind::HttpStatus, "HTTP " + std::to_string(hopStatus));
        }
        Finish(*t, code);
        Drop(*t);
        std::erase_if(_active, [t](const auto& p) { return p.get() == t; });
        if (!_failure.empty())
            break;
    }
    std::vector<Completion> done;
    {
        std::lock_guard lock(_completionMutex);
        done.swap(_completions);
    }
    for (auto& c : done) {
        finished = true;
        Complete(c);
    }
    if (!_failure.empty())
        return false;
    Report(false);
    // While transfers run the poll is short: measured, with a long time-out the polls
    // between small files often ran to its end although the next answers were due, and a
    // thousand 64 KiB files took twice as long. Idle (only retries waiting), 100 ms.
    int waitMs = _active.empty() ? 100 : 5;
    if (nextRetry != Clock::time_point::max()) {
        const auto until =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextRetry - Clock::now()).count();
        waitMs = static_cast<int>(std::clamp<int64_t>(until, 0, 100));
    }
    // A finished transfer frees a slot: start the next file at once instead of waiting.
    const bool slotFree = finished && static_cast<int>(_active.size()) < _cap && !_queue.empty();
    // Nothing left at all: the loop ends at its top, without a last idle poll.
    const bool allDone = _active.empty() && _queue.empty() && _finalizing == 0;
    if (!slotFree && !allDone && (!_active.empty() || _finalizing > 0 || waitMs > 0))
        curl_multi_poll(_multi, nullptr, 0, waitMs, nullptr);
    return true;
}

// Stops what still runs: every transfer, then the lanes (every write, close and check has
// run after `Stop`; no lane touches the multi handle then).
void DownloadRun::Close() {
    for (auto& t : _active) {
        *t->inflight -= t->written;
        Drop(*t);
    }
    _active.clear();
    if (_lanes)
        _lanes->Stop();
    _wakeup = nullptr;
    for (auto& file : _files) {  // partials of cancelled attempts
        if (file.fd >= 0)
            ::close(file.fd);
        file.fd = -1;
    }
    if (_multi != nullptr) {
        {
            std::lock_guard lock(_shared->mutex);
            _shared->multi = nullptr;
        }
        curlsupport::CurlPolicy::ReleaseMultiHandle(_multi);
        _multi = nullptr;
    }
}

RunOutcome DownloadRun::Run() {
    CheckFreeSpace();
    if (_failure.empty()) {
        // Before the first write, so that the sync at the end reports any write-back failure.
        const DiskFailure opened = _sync.Open(_items);
        if (!opened.text.empty())
            Fail(DiskKindOf(opened.error), opened.text);
    }
    if (_failure.empty())
        OpenMulti();
    if (_failure.empty())
        RunDeltas();
    _wakeup = _multi;
    while (_failure.empty() && _multi != nullptr && Turn()) {
    }
    Close();
    // Every file is in place and closed: one barrier puts all of them, and their names, on
    // the disk before the download may report success (and a version become active).
    if (_failure.empty()) {
        const DiskFailure synced = _sync.Sync();
        if (!synced.text.empty())
            Fail(DiskKindOf(synced.error), synced.text);
    }
    if (_failure.empty()) {
        _verifiedBytes = _totalBytes;
        if (_totalCount > 0)
            Report(true);
    }
    return {_failure, _failureKind};
}

}  // namespace assetpkg::detail
