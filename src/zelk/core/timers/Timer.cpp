#include "zelk/core/timers/Timer.h"

#include <algorithm>

#include <fmt/format.h>

#include "zelk/core/log/Log.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core {

uint32_t Timer::AddTask(int64_t startTime, uint32_t intervalTime, std::function<void()> callback) {
    const uint32_t id = _idGenerator.GenerateId();
    uint32_t slot;
    if (_freeSlots.empty()) {
        slot = static_cast<uint32_t>(_tasks.size());
        _tasks.emplace_back();
    } else {
        slot = _freeSlots.back();
        _freeSlots.pop_back();
    }
    _tasks[slot] = TimerInfo{id, startTime, intervalTime, false, std::move(callback)};
    _timerDict.Insert(id, slot);
    Push(slot);
    if (_timerDict.Size() >= WarningTaskCount && Log::IsLogEnabled(ELogLevel::Warning)) {
        Log::Warning(fmt::format("Timer total count >= 10000, now _timerDict: {}, _timerQueue: {}",
                                 _timerDict.Size(), _timerQueue.size()));
    }
    return id;
}

void Timer::CancelTask(uint32_t timerId) {
    if (const uint32_t* slot = _timerDict.Find(timerId)) _tasks[*slot].Canceled = true;
}

void Timer::Tick() {
    const int64_t now = TimeUtils::NowMs();
    while (!_timerQueue.empty() && now >= _timerQueue.front().NextTime) {
        const uint32_t slot = PopMinimum();
        if (_tasks[slot].Canceled) {
            End(slot);
        } else {
            _executeTargets.push_back(slot);
        }
    }
    for (size_t i = 0; i < _executeTargets.size(); ++i) {
        const uint32_t slot = _executeTargets[i];
        TimerInfo& task = _tasks[slot];
        try {
            task.Callback();
        } catch (...) {
            Log::Exception("Timer tick catch exception", std::current_exception());
        }
        if (task.IntervalTime != 0) {
            task.NextTime = now + task.IntervalTime;
            Push(slot);
        } else {
            End(slot);
        }
    }
    _executeTargets.clear();
}

void Timer::Push(uint32_t slot) {
    const TimerInfo& task = _tasks[slot];
    _timerQueue.push_back(QueueEntry{task.NextTime, task.Id, slot});
    std::push_heap(_timerQueue.begin(), _timerQueue.end(), Later{});
}

uint32_t Timer::PopMinimum() {
    std::pop_heap(_timerQueue.begin(), _timerQueue.end(), Later{});
    const uint32_t slot = _timerQueue.back().Slot;
    _timerQueue.pop_back();
    return slot;
}

void Timer::End(uint32_t slot) {
    TimerInfo& task = _tasks[slot];
    _timerDict.Erase(task.Id);
    _idGenerator.ReturnId(task.Id);
    task.Callback = nullptr;  // release what the callback holds now, not on reuse
    _freeSlots.push_back(slot);
}

}  // namespace zelk::core
