/*
 * Keeps due times in a heap and callbacks in separate slots, and runs what is due when Tick is
 * called. A tick moves the due entries to the tail of the queue vector, runs them from there, then
 * puts repeating tasks back and queues those added meanwhile. While _ticking is set, AddTask parks
 * new tasks and a nested Tick returns at once, so the queue and the slots keep their place in
 * memory under running callbacks.
 */
#include "zelk/core/timers/Timer.h"

#include <algorithm>

#include <fmt/format.h>

#include "zelk/core/log/Log.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core {

uint32_t Timer::AddTask(int64_t startTime, uint32_t intervalTime, std::function<void()> callback) {
    const uint32_t id = _timerDict.Generate(0);
    TimerInfo task{startTime, id, intervalTime, std::move(callback)};
    if (_ticking) {
        _addedDuringTick.push_back(std::move(task));
    } else {
        Enqueue(std::move(task));
    }
    const size_t live = _timerDict.Used().Size();
    if (live >= WarningTaskCount && Log::IsLogEnabled(ELogLevel::Warning)) {
        Log::Warning(fmt::format("Timer total count >= 10000, now _timerDict: {}, _timerQueue: {}", live,
                                 QueueCount()));
    }
    return id;
}

void Timer::Enqueue(TimerInfo&& task) {
    uint32_t slot;
    if (_freeSlots.empty()) {
        slot = static_cast<uint32_t>(_tasks.size());
        _tasks.emplace_back();
    } else {
        slot = _freeSlots.back();
        _freeSlots.pop_back();
    }
    _tasks[slot] = Task{std::move(task.Callback), task.IntervalTime};
    _timerQueue.push_back(QueueEntry{task.NextTime, task.Id, slot});
    std::push_heap(_timerQueue.begin(), _timerQueue.end(), Later{});
}

void Timer::CancelTask(uint32_t timerId) {
    uint8_t* canceled = _timerDict.Used().Find(timerId);
    if (canceled == nullptr || *canceled != 0)
        return;
    *canceled = 1;
    // A repeated cancel has returned above, so this count equals the number of flags set and can
    // fall back to zero.
    ++_canceledCount;
}

bool Timer::IsCanceled(uint32_t id) const {
    if (_canceledCount == 0)
        return false;
    const uint8_t* canceled = _timerDict.Used().Find(id);
    return canceled != nullptr && *canceled != 0;
}

void Timer::End(uint32_t id, uint32_t slot) {
    // The count must be lowered before the erase below, because IsCanceled finds the flag by id.
    if (IsCanceled(id))
        --_canceledCount;
    _timerDict.Used().Erase(id);
    _tasks[slot].Callback = nullptr;  // release what the callback holds now, not on reuse
    _freeSlots.push_back(slot);
}

size_t Timer::QueueCount() const {
    // With 5 entries of which 2 are due, the heap part is 3; once one of the two has run and
    // repeats, the count is 4 plus the tasks added.
    return _ticking ? _tickHeapSize + _tickRequeued + _addedDuringTick.size() : _timerQueue.size();
}

void Timer::Tick() {
    if (_ticking)
        return;  // called from a callback: the running tick goes on
    const int64_t now = TimeUtils::NowMs();
    const auto begin = _timerQueue.begin();
    // Collect: each due entry leaves the heap for the tail; a cancelled task ends.
    size_t heap = _timerQueue.size();
    while (heap > 0 && now >= _timerQueue.front().NextTime) {
        std::pop_heap(begin, begin + static_cast<ptrdiff_t>(heap), Later{});
        QueueEntry& entry = _timerQueue[--heap];
        if (IsCanceled(entry.Id)) {
            End(entry.Id, entry.Slot);
            entry.Id = 0;
        }
    }
    if (heap == _timerQueue.size())
        return;
    // Run, in the order taken. The callbacks and the map's places of the tasks a few runs
    // ahead are asked for early: they lie scattered in memory.
    constexpr size_t kAhead = 8;
    _ticking = true;
    _tickHeapSize = heap;
    _tickRequeued = 0;
    // pop_heap puts the earliest entry last, so the walk goes from the back: with 5 entries and 2
    // due, index 4 runs first, then 3.
    for (size_t i = _timerQueue.size(); i-- > heap;) {
        if (i >= heap + kAhead) {
            const QueueEntry& ahead = _timerQueue[i - kAhead];
            __builtin_prefetch(&_tasks[ahead.Slot]);
            _timerDict.Used().Prefetch(ahead.Id);
        }
        QueueEntry& entry = _timerQueue[i];
        if (entry.Id == 0)
            continue;
        Task& task = _tasks[entry.Slot];
        try {
            task.Callback();
        } catch (...) {
            Log::Exception("Timer tick catch exception", std::current_exception());
        }
        // A repeating task cancelled during its own run still goes back into the queue; its flag
        // ends it when it next comes due.
        if (task.IntervalTime != 0) {
            entry.NextTime = now + task.IntervalTime;
            ++_tickRequeued;
        } else {
            End(entry.Id, entry.Slot);
            entry.Id = 0;
        }
    }
    _ticking = false;
    // Back into the heap: the repeating tasks that ran, then the tasks added meanwhile.
    size_t kept = heap;
    for (size_t i = heap; i < _timerQueue.size(); ++i) {
        if (_timerQueue[i].Id == 0)
            continue;
        // kept is never above i, so this closes gaps without overwriting an entry not yet read.
        _timerQueue[kept] = _timerQueue[i];
        std::push_heap(begin, begin + static_cast<ptrdiff_t>(++kept), Later{});
    }
    // The leftover tail must go before Enqueue, whose push_heap treats the whole vector as a heap.
    _timerQueue.resize(kept);
    for (TimerInfo& task : _addedDuringTick)
        Enqueue(std::move(task));
    _addedDuringTick.clear();
}

}  // namespace zelk::core
