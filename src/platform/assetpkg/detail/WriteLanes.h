// `WriteLanes`: the few threads on which a download's disk writes and hashing run, so that
// the transfer thread only moves bytes and several large files hash on several cores at
// once. Each file belongs to one lane (its `LaneSlot::lane`), and a lane runs its jobs one
// after another in the order they were submitted: a file's writes stay in order. At most
// `maxQueuedBytes` wait in all lanes together; `Submit` blocks its caller beyond that (a
// single job larger than the bound is let through when nothing else waits).
//
// A large file can hash on a hash lane of its own (`LaneSlot::hashLane`) while its lane
// writes, so that one file is written and hashed on two cores at once. Hash lanes only run
// hash jobs (`SubmitHash`), which never wait for anything; a file's lane waits for its
// hash jobs with `WaitHashed` (so no lane ever waits for a lane that waits).
//
// Thread affinity: `Submit`, `SubmitHash` and `Drain` from any thread (the download's
// transfer thread); `WaitHashed` from the file's lane; `Stop` and the destructor from the
// thread that created the lanes. Jobs run on the lane threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace assetpkg::detail {

/// What the lanes know of one file: the lane it uses and how many of its jobs have not run.
struct LaneSlot {
    int lane = 0;                 ///< Index of the lane; below `WriteLanes::Count()`.
    int hashLane = -1;            ///< Index of its hash lane (below `HashCount()`); -1: none.
    std::atomic<int> pending{0};  ///< Jobs submitted and not yet finished.
    std::atomic<int> hashing{0};  ///< Of those, hash jobs.
};

class WriteLanes {
public:
    /// Starts `count` lanes (at least 1) and `hashCount` hash lanes.
    WriteLanes(int count, int64_t maxQueuedBytes, int hashCount = 0);
    /// Stops the lanes (see `Stop`).
    ~WriteLanes();
    WriteLanes(const WriteLanes&) = delete;
    WriteLanes& operator=(const WriteLanes&) = delete;

    /// How many lanes run.
    int Count() const { return _count; }
    /// How many hash lanes run.
    int HashCount() const { return static_cast<int>(_lanes.size()) - _count; }
    /// Queues `run` on the file's lane; `bytes` is what the job holds, for the bound.
    void Submit(LaneSlot& file, int64_t bytes, std::function<void()> run);
    /// Queues the hash job `run` on the file's hash lane (the file has one); `bytes` as above.
    void SubmitHash(LaneSlot& file, int64_t bytes, std::function<void()> run);
    /// On the file's lane: waits until every hash job of `file` has run.
    void WaitHashed(LaneSlot& file);
    /// Waits until every job of `file` has run.
    void Drain(LaneSlot& file);
    /// Runs every queued job, then ends the lanes' threads.
    /// Idempotent.
    void Stop();

private:
    struct Job {
        LaneSlot* file;
        int64_t bytes;
        std::function<void()> run;
        bool hash = false;
    };
    struct Lane {
        std::condition_variable wake;
        std::deque<Job> jobs;
    };
    void Work(int index);
    void Queue(int lane, Job job);

    std::mutex _mutex;
    std::condition_variable _space, _drained, _hashed;
    std::vector<Lane> _lanes;
    std::vector<std::thread> _threads;
    int64_t _queued = 0;
    int _spaceWaiters = 0;
    const int64_t _max;
    int _count = 1;  // lanes [0, _count) write; the rest hash
    bool _stop = false;
};

}  // namespace assetpkg::detail
