#include "platform/assetpkg/delta/DeltaFetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/delta/DeltaPlan.h"
#include "platform/assetpkg/delta/RangeAnswer.h"
#include "platform/assetpkg/detail/Files.h"
#include "platform/assetpkg/detail/PartialFile.h"
#include "platform/curl/CurlPolicy.h"
#include "platform/curl/CurlRedirects.h"
#include "platform/curl/CurlShare.h"

namespace assetpkg::delta {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using End = DeltaOutcome::End;

constexpr long kMaxRedirects = 5;
// One request asks for at most this many ranges and bytes: the answer is held in memory
// until its chunks are verified.
constexpr std::size_t kMaxRangesPerRequest = 64;
constexpr int64_t kMaxBytesPerRequest = 4 << 20;
// Room for the multipart headers around each part.
constexpr int64_t kPartOverhead = 256;

struct Answer {
    long status = 0;
    std::string contentType;
    std::string contentRange;
    std::string body;
    std::string error;  // empty: an answer arrived whole
    FailureKind kind = FailureKind::None;
};

// One range request, with the stall, rate and cancel checks of a whole transfer.
struct Request {
    const DownloaderOptions* options = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<int64_t>* counted = nullptr;
    Answer answer;
    int64_t cap = 0;
    bool cancelled = false;
    bool tooLong = false;
    std::string slow;
    FailureKind slowKind = FailureKind::None;
    Clock::time_point lastByte, windowStart;
    int64_t windowBytes = 0;

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& r = *static_cast<Request*>(user);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            r.answer.contentType.clear();
            r.answer.contentRange.clear();
        } else if (detail::StartsWithNoCase(line, "content-type:")) {
            r.answer.contentType = detail::Trimmed(std::string(line.substr(13)));
        } else if (detail::StartsWithNoCase(line, "content-range:")) {
            r.answer.contentRange = detail::Trimmed(std::string(line.substr(14)));
        }
        return size * count;
    }
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& r = *static_cast<Request*>(user);
        const size_t n = size * count;
        if (static_cast<int64_t>(r.answer.body.size() + n) > r.cap) {
            r.tooLong = true;  // e.g. a 200 with the whole file: not a range answer
            return CURL_WRITEFUNC_ERROR;
        }
        r.answer.body.append(data, n);
        if (r.counted != nullptr)
            r.counted->fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
        r.lastByte = Clock::now();
        return n;
    }
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& r = *static_cast<Request*>(user);
        if (r.cancel->load()) {
            r.cancelled = true;
            return 1;
        }
        const auto now = Clock::now();
        if (now - r.lastByte > std::chrono::seconds(r.options->TimeoutSeconds)) {
            r.slow = "no data for " + std::to_string(r.options->TimeoutSeconds) + " s";
            r.slowKind = FailureKind::Stalled;
            return 1;
        }
        if (r.options->MinBytesPerSecond > 0 &&
            now - r.windowStart >= std::chrono::milliseconds(r.options->MinRateWindowMs)) {
            const auto got = static_cast<int64_t>(r.answer.body.size()) - r.windowBytes;
            if (got < r.options->MinBytesPerSecond * r.options->MinRateWindowMs / 1000) {
                r.slow = "slower than " + std::to_string(r.options->MinBytesPerSecond) + " bytes/s";
                r.slowKind = FailureKind::TooSlow;
                return 1;
            }
            r.windowStart = now;
            r.windowBytes = static_cast<int64_t>(r.answer.body.size());
        }
        return 0;
    }
};

// `easy` is reset first and keeps its connection from one request to the next.
Answer Fetch(CURL* easy, const std::string& url, std::span<const ByteRange> ranges,
             const DownloaderOptions& options, const std::atomic<bool>& cancel,
             std::atomic<int64_t>* counted) {
    Request r;
    r.options = &options;
    r.cancel = &cancel;
    r.counted = counted;
    for (const ByteRange& range : ranges)
        r.cap += range.Length() + kPartOverhead;
    r.cap += 1024;
    curl_easy_reset(easy);
    curlsupport::CurlPolicy::ApplyTransferPolicy(easy, options.CaFile);
    curl_easy_setopt(easy, CURLOPT_SHARE, curlsupport::SharedConnections());
    // Ranges are of the file's own bytes: no content encoding.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    const std::string rangeValue = RangeHeaderValue(ranges).substr(6);  // without "bytes="
    curl_easy_setopt(easy, CURLOPT_RANGE, rangeValue.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Request::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Request::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Request::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &r);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.TimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curlsupport::RedirectFollower follower;
    follower.Start(url, "GET", kMaxRedirects, 0);
    curl_slist* headers = nullptr;
    r.lastByte = r.windowStart = Clock::now();
    CURLcode code = CURLE_OK;
    while (true) {
        code = curl_easy_perform(easy);
        const curlsupport::RedirectStep step = follower.Next(easy, code, headers);
        if (step.kind == curlsupport::RedirectStep::Kind::Follow) {
            r.answer.body.clear();
            continue;
        }
        if (step.kind == curlsupport::RedirectStep::Kind::Refused) {
            r.answer.error = step.error;
            r.answer.kind = FailureKind::Network;
        }
        break;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.answer.status);
    curl_slist_free_all(headers);
    if (!r.answer.error.empty())
        return std::move(r.answer);
    if (r.cancelled) {
        r.answer.error = "cancelled";
        r.answer.kind = FailureKind::Cancelled;
    } else if (!r.slow.empty()) {
        r.answer.error = r.slow;
        r.answer.kind = r.slowKind;
    } else if (r.tooLong) {
        r.answer.error = "answer longer than the ranges asked";
        r.answer.kind = FailureKind::TooLong;
    } else if (code != CURLE_OK) {
        r.answer.error = curl_easy_strerror(code);
        r.answer.kind = FailureKind::Network;
    }
    return std::move(r.answer);
}

// The assembly's file, open for reading and writing; never through a link.
class WorkFile {
public:
    explicit WorkFile(fs::path path) : _path(std::move(path)) {}
    ~WorkFile() {
        if (_fd >= 0)
            ::close(_fd);
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    bool Open(int64_t size, std::string* error, int* err) {
        _fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (_fd < 0 && errno == ELOOP) {  // a planted link is removed, never followed
            ::unlink(_path.c_str());
            _fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        }
        if (_fd < 0 || ::ftruncate(_fd, size) != 0) {
            *err = errno;
            *error = "cannot write " + _path.string() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool Write(int64_t offset, std::span<const uint8_t> bytes, std::string* error, int* err) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(_fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *err = n < 0 ? errno : ENOSPC;
                *error = "cannot write " + _path.string() + ": " + std::strerror(*err);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    int Fd() const { return _fd; }
    const fs::path& Path() const { return _path; }
    int Release() {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }

private:
    fs::path _path;
    int _fd = -1;
};

bool ReadAt(int fd, int64_t offset, std::vector<uint8_t>& out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> HashOfFd(int fd, int64_t size) {
    Sha256 hash;
    std::vector<uint8_t> buffer(1 << 20);
    for (int64_t at = 0; at < size;) {
        buffer.resize(static_cast<std::size_t>(std::min<int64_t>(1 << 20, size - at)));
        if (!ReadAt(fd, at, buffer))
            return std::nullopt;
        hash.Update(buffer);
        at += static_cast<int64_t>(buffer.size());
    }
    return hash.FinalHex();
}

DeltaOutcome Disk(std::string error, int err) {
    return {End::Fatal, std::move(error), detail::DiskKindOf(err)};
}

struct LocalCopyResult {
    std::vector<std::size_t> failed;  // chunks not found as listed: to fetch
    std::string error;                // a failed write: the download fails
    int err = 0;
};

// Copies `length` bytes at `from` of `in` to `to` of `out`: in the kernel (no copy through
// this process; block sharing where the file system offers it), else through `buffer`.
// False when the source cannot be read that far; `*writeError` is set when writing failed.
bool CopyRange(int in, int64_t from, WorkFile& out, int64_t to, int64_t length, std::vector<uint8_t>& buffer,
               std::string* writeError, int* err) {
    int64_t done = 0;
    while (done < length) {
        off_t inOffset = static_cast<off_t>(from + done);
        off_t outOffset = static_cast<off_t>(to + done);
        const ssize_t n = ::copy_file_range(in, &inOffset, out.Fd(), &outOffset,
                                            static_cast<std::size_t>(length - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return false;  // the source ends before the chunk does
        if (errno == ENOSPC || errno == EDQUOT || errno == EIO) {
            *err = errno;
            *writeError = "cannot write " + out.Path().string() + ": " + std::strerror(errno);
            return false;
        }
        break;  // not offered here (another file system, an old kernel): through the buffer
    }
    if (done == length)
        return true;
    buffer.resize(static_cast<std::size_t>(length - done));
    if (!ReadAt(in, from + done, buffer))
        return false;
    return out.Write(to + done, buffer, writeError, err);
}

// Copies `copies` into `work` from their sources: a chunk of a cached file in the kernel,
// unread (its kept index was verified with the file; the whole file is hashed once it is
// assembled), a chunk of the partial assembly (`resumed`: source 0 is `work` itself, at the
// target's offsets) read and hashed first and used only when it matches: nothing verified it.
// Each chunk's `state` becomes 1 once it is in place, 2 when it is not (a failure, or the
// copying stopped early), and its waiters are woken.
LocalCopyResult CopyLocal(std::span<const LocalCopy> copies, const ChunkIndex& target,
                          const std::vector<LocalSource>& sources, bool resumed, WorkFile& work,
                          const std::atomic<bool>& cancel, std::vector<std::atomic<uint8_t>>& state) {
    LocalCopyResult result;
    std::map<std::size_t, int> fds;
    std::vector<uint8_t> buffer;
    const auto mark = [&state](std::size_t chunk, uint8_t value) {
        state[chunk].store(value);
        state[chunk].notify_all();
    };
    std::size_t done = 0;
    for (const LocalCopy& copy : copies) {
        if (cancel.load())
            break;
        const Chunk& c = target.Chunks[copy.Chunk];
        const bool fromWork = resumed && copy.Source == 0;
        int fd = work.Fd();
        if (!fromWork) {
            auto it = fds.find(copy.Source);
            if (it == fds.end()) {
                const int opened =
                    ::open(sources[copy.Source].File.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                it = fds.emplace(copy.Source, opened).first;
            }
            fd = it->second;
        }
        bool found = fd >= 0;
        if (found && fromWork) {
            buffer.resize(c.Length);
            found = ReadAt(fd, copy.SourceOffset, buffer) && ChunkSha256(buffer) == c.Sha256;
            if (found && (!fromWork || copy.SourceOffset != c.Offset) &&
                !work.Write(c.Offset, buffer, &result.error, &result.err))
                break;
        } else if (found) {
            found = CopyRange(fd, copy.SourceOffset, work, c.Offset, c.Length, buffer, &result.error,
                              &result.err);
            if (!result.error.empty())
                break;
        }
        mark(copy.Chunk, found ? 1 : 2);
        if (!found)
            result.failed.push_back(copy.Chunk);
        ++done;
    }
    for (; done < copies.size(); ++done)  // stopped early: none of the rest is in place
        mark(copies[done].Chunk, 2);
    for (const auto& [source, fd] : fds) {
        if (fd >= 0)
            ::close(fd);
    }
    return result;
}

// The chunks of `copies` whose bytes in place in `fd` do not match the target's index.
std::vector<std::size_t> ChunksNotAsListed(int fd, std::span<const LocalCopy> copies,
                                           const ChunkIndex& target) {
    std::vector<std::size_t> bad;
    std::vector<uint8_t> buffer;
    for (const LocalCopy& copy : copies) {
        const Chunk& c = target.Chunks[copy.Chunk];
        buffer.resize(c.Length);
        if (!ReadAt(fd, c.Offset, buffer) || ChunkSha256(buffer) != c.Sha256)
            bad.push_back(copy.Chunk);
    }
    std::sort(bad.begin(), bad.end());
    return bad;
}

}  // namespace

DeltaOutcome AssembleDelta(const DownloadItem& item, const std::vector<std::string>& hosts,
                           const DownloaderOptions& options, const std::atomic<bool>& cancel,
                           const std::function<void(int64_t)>& onVerified, DeltaCounters counters) {
    const DeltaSource& delta = *item.Delta;
    const ChunkIndex& target = delta.Target;
    fs::path workPath = item.TempPath;
    workPath += ".delta";

    // A partial assembly of the right size is the first source: its verified chunks stay.
    std::vector<LocalSource> sources;
    if (detail::FileSize(workPath) == target.FileSize)
        sources.push_back({workPath, target});
    sources.insert(sources.end(), delta.Sources.begin(), delta.Sources.end());
    const bool resumed = !sources.empty() && sources.front().File == workPath;

    WorkFile work(workPath);
    std::string error;
    int err = 0;
    if (!work.Open(target.FileSize, &error, &err))
        return Disk(error, err);

    const DeltaPlan plan = PlanDelta(target, sources);
    // The whole download that follows a fallback needs no partial assembly beside it.
    const auto fallback = [&workPath](std::string why, FailureKind kind) {
        ::unlink(workPath.c_str());
        return DeltaOutcome{End::Fallback, std::move(why), kind};
    };
    // One handle per thread, kept from one file to the next: the deltas of a download run
    // one after the other on its worker, and each after the first finds its connection open.
    thread_local const std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy)
        return fallback("cannot start a transfer", FailureKind::Network);
    bool multipart = true;
    int attempts = 0;
    std::string lastError;
    FailureKind lastKind = FailureKind::None;
    // Fetches the chunks `chunks` (in file order) as ranges, none larger than one request
    // may hold; nullopt once they are verified and written.
    // Each chunk's place in the file: 0 pending, 1 in place, 2 not (its waiters are woken).
    std::vector<std::atomic<uint8_t>> state(target.Chunks.size());
    const auto markRange = [&](const ByteRange& range) {
        auto it = std::lower_bound(target.Chunks.begin(), target.Chunks.end(), range.First,
                                   [](const Chunk& c, int64_t v) { return c.Offset < v; });
        for (; it != target.Chunks.end() && it->Offset <= range.Last; ++it) {
            auto& s = state[static_cast<std::size_t>(it - target.Chunks.begin())];
            s.store(1);
            s.notify_all();
        }
    };
    const auto fetch = [&](const std::vector<std::size_t>& chunks) -> std::optional<DeltaOutcome> {
        std::vector<ByteRange> ranges;
        for (const ByteRange& r : MissingRanges(target, chunks)) {
            for (int64_t first = r.First; first <= r.Last;) {
                // Split at chunk ends: a piece ends at the last chunk end within the limit.
                int64_t last = r.Last;
                if (last - first + 1 > kMaxBytesPerRequest) {
                    const auto it = std::upper_bound(
                        target.Chunks.begin(), target.Chunks.end(), first + kMaxBytesPerRequest,
                        [](int64_t v, const Chunk& c) { return v < c.Offset + c.Length; });
                    last = std::prev(it)->Offset + std::prev(it)->Length - 1;
                }
                ranges.push_back({first, last});
                first = last + 1;
            }
        }
        for (std::size_t next = 0; next < ranges.size();) {
            std::size_t count = 0;
            int64_t bytes = 0;
            while (next + count < ranges.size() && count < (multipart ? kMaxRangesPerRequest : 1) &&
                   (count == 0 || bytes + ranges[next + count].Length() <= kMaxBytesPerRequest)) {
                bytes += ranges[next + count].Length();
                ++count;
            }
            const std::span<const ByteRange> batch(ranges.data() + next, count);
            const std::string& host = hosts[static_cast<std::size_t>(attempts) % hosts.size()];
            if (counters.Requests != nullptr)
                counters.Requests->fetch_add(1);
            Answer answer =
                Fetch(easy.get(), host + "/" + item.RemotePath, batch, options, cancel, counters.Bytes);
            if (answer.kind == FailureKind::Cancelled)
                return DeltaOutcome{End::Fatal, "cancelled", FailureKind::Cancelled};
            // The whole file instead of ranges (stopped once longer than the ranges asked).
            if (answer.status == 200)
                return fallback("the server does not answer range requests", FailureKind::Network);

            std::string why = answer.error;
            FailureKind kind = answer.kind;
            std::vector<std::string_view> parts;
            if (why.empty() && answer.status != 206) {
                why = "HTTP " + std::to_string(answer.status);
                kind = FailureKind::HttpStatus;
            }
            if (why.empty()) {
                try {
                    if (count == 1) {
                        CheckContentRange(answer.contentRange, batch[0], target.FileSize);
                        if (static_cast<int64_t>(answer.body.size()) != batch[0].Length())
                            throw RangeAnswerError("range answer of another length");
                        parts.emplace_back(answer.body);
                    } else {
                        const auto boundary = MultipartBoundary(answer.contentType);
                        if (!boundary)
                            throw RangeAnswerError("not a multipart answer");
                        parts = ParseMultipartRanges(answer.body, *boundary, batch, target.FileSize);
                    }
                } catch (const RangeAnswerError& e) {
                    if (count > 1) {  // ask again range by range
                        multipart = false;
                        continue;
                    }
                    why = std::string("range answer refused: ") + e.what();
                    kind = FailureKind::Network;
                }
            }
            // Every chunk of every part is verified before any byte of it is written.
            if (why.empty()) {
                for (std::size_t p = 0; p < parts.size() && why.empty(); ++p) {
                    auto it = std::lower_bound(target.Chunks.begin(), target.Chunks.end(), batch[p].First,
                                               [](const Chunk& c, int64_t v) { return c.Offset < v; });
                    for (; it != target.Chunks.end() && it->Offset <= batch[p].Last; ++it) {
                        const auto* start =
                            reinterpret_cast<const uint8_t*>(parts[p].data()) + (it->Offset - batch[p].First);
                        if (ChunkSha256({start, it->Length}) != it->Sha256) {
                            why = "chunk at " + std::to_string(it->Offset) + " does not match its hash";
                            kind = FailureKind::HashMismatch;
                            break;
                        }
                    }
                }
            }
            if (!why.empty()) {
                lastError = why;
                lastKind = kind;
                if (++attempts > options.FailedTryAgain)
                    return fallback(lastError, lastKind);
                const int shift = std::min(attempts - 1, 5);
                const auto delay = std::min<int64_t>(int64_t(options.RetryDelayMs) << shift, 8000);
                for (int64_t waited = 0; waited < delay && !cancel.load(); waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            for (std::size_t p = 0; p < parts.size(); ++p) {
                const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(parts[p].data()),
                                                    parts[p].size());
                if (!work.Write(batch[p].First, data, &error, &err))
                    return Disk(error, err);
                markRange(batch[p]);
                if (onVerified)
                    onVerified(static_cast<int64_t>(data.size()));
            }
            next += count;
        }
        return std::nullopt;
    };

    // At once: the planned ranges fetched on this thread, the local chunks copied on another
    // (both write disjoint parts of the file), and the whole file hashed in order behind them
    // on one more, in large reads (each run of chunks once it is in place), as a whole
    // download hashes its bytes as they arrive; the hashed parts are handed to the disk as
    // they go, so that the download's barrier at its end has little left to wait for. The chunks
    // of the cached files are copied unread: their kept index was verified with the file
    // it lists, and the whole file's hash shows whether they still are as listed; only when
    // it does not is each one hashed, and the ones that are not as listed fetched.
    LocalCopyResult copied;
    Sha256 whole;
    bool inOrder = true;  // false: a chunk was not in place, the file is hashed again at the end
    std::optional<DeltaOutcome> fetched;
    {
        // One thread copies: copies into one file take its lock in turn, and with four
        // threads a 24 MiB bundle took 47 ms against 35 ms with one.
        std::vector<std::thread> running;
        running.emplace_back(
            [&] { copied = CopyLocal(plan.Copies, target, sources, resumed, work, cancel, state); });
        running.emplace_back([&] {
            constexpr int64_t kHashRead = 1 << 20;
            std::vector<uint8_t> buffer;
            int64_t from = 0;  // the bytes from here up to the chunk at hand are in place, not hashed yet
            const auto hashUpTo = [&](int64_t end) {
                buffer.resize(static_cast<std::size_t>(end - from));
                if (!ReadAt(work.Fd(), from, buffer))
                    return false;
                whole.Update(buffer);
                ::sync_file_range(work.Fd(), from, end - from, SYNC_FILE_RANGE_WRITE);
                from = end;
                return true;
            };
            for (std::size_t i = 0; i < target.Chunks.size() && inOrder; ++i) {
                state[i].wait(0);
                const Chunk& c = target.Chunks[i];
                if (state[i].load() != 1)
                    inOrder = false;
                else if (c.Offset + c.Length - from >= kHashRead)
                    inOrder = hashUpTo(c.Offset + c.Length);
            }
            if (inOrder && from < target.FileSize)
                inOrder = hashUpTo(target.FileSize);
        });
        fetched = fetch(plan.Missing);
        if (fetched) {  // the ranges that did not come release the hashing thread
            for (const std::size_t i : plan.Missing) {
                uint8_t pending = 0;
                if (state[i].compare_exchange_strong(pending, 2))
                    state[i].notify_all();
            }
        }
        for (auto& thread : running)
            thread.join();
    }
    if (fetched)
        return *fetched;
    if (!copied.error.empty())
        return Disk(copied.error, copied.err);
    std::vector<std::size_t> missing = std::move(copied.failed);
    if (cancel.load())
        return {End::Fatal, "cancelled", FailureKind::Cancelled};
    std::sort(missing.begin(), missing.end());
    if (auto ended = fetch(missing))  // the local chunks that could not be read
        return *ended;

    // The whole file, as a whole download checks it; then in place (the download's barrier
    // at its end puts it on the disk with the others, before the version may switch).
    auto hash = inOrder ? std::optional<std::string>(whole.FinalHex()) : HashOfFd(work.Fd(), target.FileSize);
    if (hash && *hash != item.Sha256 && !plan.Copies.empty()) {
        // A cached file changed since it was verified: its chunks that are not as listed
        // are fetched, and the file hashed again.
        if (auto ended = fetch(ChunksNotAsListed(work.Fd(), plan.Copies, target)))
            return *ended;
        hash = HashOfFd(work.Fd(), target.FileSize);
    }
    if (!hash || *hash != item.Sha256)
        return fallback("assembled file does not match its SHA-256", FailureKind::HashMismatch);
    std::error_code ec;
    fs::rename(workPath, item.FinalPath, ec);
    if (ec)
        return Disk("cannot move " + workPath.string() + " into place: " + ec.message(), ec.value());
    return {End::Done, {}, FailureKind::None};
}

}  // namespace assetpkg::delta
