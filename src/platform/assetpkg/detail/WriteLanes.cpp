/*
 * Runs queued jobs on a fixed set of threads, each with its own queue, all guarded by one mutex.
 * Queue adds a job's bytes and counts it for its file before waking the lane, and Work takes both
 * back only after the job has run. The byte bound therefore covers running jobs as well as waiting
 * ones, and WaitHashed and Drain return once the file's counts are zero.
 */
#include "platform/assetpkg/detail/WriteLanes.h"

#include <pthread.h>

#include <algorithm>

namespace assetpkg::detail {

// With `count` 0 and `hashCount` 2 there are three lanes: 0 writes, 1 and 2 hash.
WriteLanes::WriteLanes(int count, int64_t maxQueuedBytes, int hashCount)
    : _lanes(static_cast<std::size_t>(std::max(count, 1) + std::max(hashCount, 0))),
      _max(maxQueuedBytes),
      _count(std::max(count, 1)) {
    for (int i = 0; i < static_cast<int>(_lanes.size()); ++i) {
        _threads.emplace_back([this, i] {
            ::pthread_setname_np(::pthread_self(), "zelk-dl-lane");
            Work(i);
        });
    }
}

WriteLanes::~WriteLanes() {
    Stop();
}

void WriteLanes::Submit(LaneSlot& file, int64_t bytes, std::function<void()> run) {
    Queue(file.lane, {&file, bytes, std::move(run), false});
}

void WriteLanes::SubmitHash(LaneSlot& file, int64_t bytes, std::function<void()> run) {
    Queue(_count + file.hashLane, {&file, bytes, std::move(run), true});
}

void WriteLanes::Queue(int index, Job job) {
    std::unique_lock lock(_mutex);
    const int64_t bytes = job.bytes;
    // With `_max` 100 and 80 queued, a job of 30 waits until at most 70 are left, and a job of 150
    // waits for 0.
    if (_queued + bytes > _max && _queued > 0) {
        ++_spaceWaiters;
        _space.wait(lock, [&] { return _queued + bytes <= _max || _queued == 0; });
        --_spaceWaiters;
    }
    _queued += bytes;
    job.file->pending.fetch_add(1, std::memory_order_relaxed);
    if (job.hash)
        job.file->hashing.fetch_add(1, std::memory_order_relaxed);
    Lane& lane = _lanes[static_cast<std::size_t>(index)];
    lane.jobs.push_back(std::move(job));
    lane.wake.notify_one();
}

void WriteLanes::WaitHashed(LaneSlot& file) {
    std::unique_lock lock(_mutex);
    _hashed.wait(lock, [&] { return file.hashing.load(std::memory_order_acquire) == 0; });
}

void WriteLanes::Stop() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    for (auto& lane : _lanes)
        lane.wake.notify_one();
    for (auto& t : _threads)
        t.join();
    // A second Stop, such as the destructor's, then finds no thread to join again.
    _threads.clear();
}

void WriteLanes::Drain(LaneSlot& file) {
    std::unique_lock lock(_mutex);
    _drained.wait(lock, [&] { return file.pending.load(std::memory_order_acquire) == 0; });
}

void WriteLanes::Work(int index) {
    Lane& lane = _lanes[static_cast<std::size_t>(index)];
    std::unique_lock lock(_mutex);
    while (true) {
        lane.wake.wait(lock, [&] { return _stop || !lane.jobs.empty(); });
        if (lane.jobs.empty())
            return;  // stopping, nothing left
        Job job = std::move(lane.jobs.front());
        lane.jobs.pop_front();
        lock.unlock();
        // Runs unlocked, so other lanes and submitters go on meanwhile. A job must not throw: the
        // exception would leave the thread function and end the process.
        job.run();
        lock.lock();
        _queued -= job.bytes;
        if (_spaceWaiters > 0)
            _space.notify_all();
        if (job.hash && job.file->hashing.fetch_sub(1, std::memory_order_release) == 1)
            _hashed.notify_all();
        if (job.file->pending.fetch_sub(1, std::memory_order_release) == 1)
            _drained.notify_all();
    }
}

}  // namespace assetpkg::detail
