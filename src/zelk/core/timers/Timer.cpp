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
        _timerQueue.push_back(std::move(task));
        std::push_heap(_timerQueue.begin(), _timerQueue.end(), Later{});
    }
    const size_t live = _timerDict.Used().Size();
    if (live >= WarningTaskCount && Log::IsLogEnabled(ELogLevel::Warning)) {
        Log::Warning(fmt::format("Timer total count >= 10000, now _timerDict: {}, _timerQueue: {}", live,
                                 QueueCount()));
    }
    return id;
}

void Timer::CancelTask(uint32_t timerId) {
    uint8_t* canceled = _timerDict.Used().Find(timerId);
    if (canceled == nullptr || *canceled != 0)
        return;
    *canceled = 1;
    ++_canceledCount;
}

bool Timer::IsCanceled(uint32_t id) const {
    if (_canceledCount == 0)
        return false;
    const uint8_t* canceled = _timerDict.Used().Find(id);
    return canceled != nullptr && *canceled != 0;
}

void Timer::End(uint32_t id) {
    if (IsCanceled(id))
        --_canceledCount;
    _timerDict.Used().Erase(id);
}

size_t Timer::QueueCount() const {
    return _ticking ? _tickHeapSize + _tickRequeued + _addedDuringTick.size() : _timerQueue.size();
}

void Timer::Tick() {
    const int64_t now = TimeUtils::NowMs();
    const auto begin = _timerQueue.begin();
    // Collect: each due task leaves the heap for the tail; a cancelled one ends (Id 0).
    size_t heap = _timerQueue.size();
    while (heap > 0 && now >= _timerQueue.front().NextTime) {
        std::pop_heap(begin, begin + static_cast<ptrdiff_t>(heap), Later{});
        TimerInfo& task = _timerQueue[--heap];
        if (IsCanceled(task.Id)) {
            End(task.Id);
            task.Id = 0;
            task.Callback = nullptr;
        }
    }
    if (heap == _timerQueue.size())
        return;
    // Run, in the order taken. Ending a task touches the map at a scattered place: the
    // places of the tasks a few runs ahead are asked for early.
    constexpr size_t kAhead = 8;
    _ticking = true;
    _tickHeapSize = heap;
    _tickRequeued = 0;
    for (size_t i = _timerQueue.size(); i-- > heap;) {
        if (i >= heap + kAhead)
            _timerDict.Used().Prefetch(_timerQueue[i - kAhead].Id);
        TimerInfo& task = _timerQueue[i];
        if (task.Id == 0)
            continue;
        try {
            task.Callback();
        } catch (...) {
            Log::Exception("Timer tick catch exception", std::current_exception());
        }
        if (task.IntervalTime != 0) {
            task.NextTime = now + task.IntervalTime;
            ++_tickRequeued;
        } else {
            End(task.Id);
            task.Id = 0;
            task.Callback = nullptr;  // release what the callback holds now, not at the end of the tick
        }
    }
    _ticking = false;
    // Back into the heap: the repeating tasks that ran, then the tasks added meanwhile.
    size_t kept = heap;
    for (size_t i = heap; i < _timerQueue.size(); ++i) {
        if (_timerQueue[i].Id == 0)
            continue;
        if (i != kept)
            _timerQueue[kept] = std::move(_timerQueue[i]);
        std::push_heap(begin, begin + static_cast<ptrdiff_t>(++kept), Later{});
    }
    _timerQueue.erase(begin + static_cast<ptrdiff_t>(kept), _timerQueue.end());
    for (TimerInfo& task : _addedDuringTick) {
        _timerQueue.push_back(std::move(task));
        std::push_heap(_timerQueue.begin(), _timerQueue.end(), Later{});
    }
    _addedDuringTick.clear();
}

}  // namespace zelk::core
