// A queue of timed callbacks ordered by due time, then id. It does not run by itself:
// its owner calls Tick() regularly (the schedule service once per frame) and every task
// that is due runs inside that call.
//
//   Timer timer;
//   uint32_t id = timer.AddTask(TimeUtils::NowMs() + 500, 0, [] { Fire(); });
//   timer.Tick();           // each frame
//   timer.CancelTask(id);   // lazy: dropped when it next comes due
//
// Thread affinity: none of it is synchronised. AddTask, CancelTask and Tick must all be
// called from the one thread that ticks the timer (the main thread for the schedule
// service); callbacks run on that thread, inside Tick(), never re-entering it.
//
// Within one tick: tasks run in (due time, id) order; a task added by a callback runs at
// the next tick at the earliest; a task cancelled by an earlier callback of the same tick
// still runs once (the flag is read when a task leaves the queue); a repeating task runs
// at most once and is next due `interval` ms after this tick's time, so a late tick never
// causes catch-up runs. A callback's exception is logged and the tick goes on.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "zelk/core/idgenerators/CommonIdGenerator.h"
#include "zelk/core/idgenerators/detail/IdMap.h"
#include "zelk/core/timers/ITimer.h"

namespace zelk::core {

class Timer : public ITimer {
public:
    struct TimerInfo {
        uint32_t Id = 0;
        int64_t NextTime = 0;      // absolute due time, Unix ms
        uint32_t IntervalTime = 0; // 0 = run once
        bool Canceled = false;
        std::function<void()> Callback;

        /// Due time ascending, then id ascending. Ids are unique among live tasks, so no
        /// two tasks compare equal.
        struct Comparer {
            static bool Less(int64_t nextTime1, uint32_t id1, int64_t nextTime2, uint32_t id2) {
                return nextTime1 != nextTime2 ? nextTime1 < nextTime2 : id1 < id2;
            }
            bool operator()(const TimerInfo& a, const TimerInfo& b) const {
                return Less(a.NextTime, a.Id, b.NextTime, b.Id);
            }
        };
    };

    /// Live-task count from which every AddTask logs a warning (no hard limit).
    static constexpr size_t WarningTaskCount = 10000;

    uint32_t AddTask(int64_t startTime, uint32_t intervalTime, std::function<void()> callback) override;
    void CancelTask(uint32_t timerId) override;
    /// Runs every task due at TimeUtils::NowMs(), read once at the start.
    void Tick();

    /// Tasks that have not ended, cancelled ones still waiting in the queue included.
    size_t Count() const { return _timerDict.Size(); }

private:
    /// A queue entry: the ordering key of a task and where the task is stored.
    struct QueueEntry {
        int64_t NextTime;
        uint32_t Id;
        uint32_t Slot;
    };
    struct Later {
        bool operator()(const QueueEntry& a, const QueueEntry& b) const {
            return TimerInfo::Comparer::Less(b.NextTime, b.Id, a.NextTime, a.Id);
        }
    };

    void Push(uint32_t slot);
    uint32_t PopMinimum();
    void End(uint32_t slot);

    CommonIdGenerator _idGenerator;
    detail::IdMap<uint32_t> _timerDict;  // id -> slot in _tasks
    // Task storage: a deque keeps a running callback in place while callbacks add tasks.
    std::deque<TimerInfo> _tasks;
    std::vector<uint32_t> _freeSlots;
    std::vector<QueueEntry> _timerQueue;  // binary min-heap by (NextTime, Id)
    std::vector<uint32_t> _executeTargets;
};

}  // namespace zelk::core
