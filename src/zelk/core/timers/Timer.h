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
#include <functional>
#include <vector>

#include "zelk/core/idgenerators/detail/IdCounter.h"
#include "zelk/core/timers/ITimer.h"

namespace zelk::core {

class Timer : public ITimer {
public:
    /// One task. The queue keeps its ordering key and its callback apart, and whether it
    /// was cancelled by id, in `_timerDict`.
    struct TimerInfo {
        int64_t NextTime = 0;            ///< Absolute due time, Unix ms.
        uint32_t Id = 0;                 ///< The id AddTask returned; never 0 for a live task.
        uint32_t IntervalTime = 0;       ///< Ms between runs of a repeating task; 0 runs once.
        std::function<void()> Callback;  ///< Runs on the ticking thread, inside Tick().

        /// Due time ascending, then id ascending. Ids are unique among live tasks, so no
        /// two tasks compare equal.
        struct Comparer {
            /// Whether the task (nextTime1, id1) runs before the task (nextTime2, id2).
            static bool Less(int64_t nextTime1, uint32_t id1, int64_t nextTime2, uint32_t id2) {
                return nextTime1 != nextTime2 ? nextTime1 < nextTime2 : id1 < id2;
            }
            /// Whether `a` runs before `b`.
            bool operator()(const TimerInfo& a, const TimerInfo& b) const {
                return Less(a.NextTime, a.Id, b.NextTime, b.Id);
            }
        };
    };

    /// Live-task count from which every AddTask logs a warning (no hard limit).
    static constexpr size_t WarningTaskCount = 10000;

    uint32_t AddTask(int64_t startTime, uint32_t intervalTime, std::function<void()> callback) override;
    void CancelTask(uint32_t timerId) override;
    /// Runs every task due at TimeUtils::NowMs(), read once at the start. Called from a
    /// callback of a running tick, it does nothing.
    void Tick();

    /// Tasks that have not ended, cancelled ones still waiting in the queue included.
    size_t Count() const { return _timerDict.Used().Size(); }

private:
    /// A queue entry: a task's ordering key and the slot of its callback in `_tasks`.
    struct QueueEntry {
        int64_t NextTime;
        uint32_t Id;  // 0 in a tick's tail: the task has ended
        uint32_t Slot;
    };
    /// The queue's order: the heap functions keep the greatest first, so "greater" is later.
    struct Later {
        bool operator()(const QueueEntry& a, const QueueEntry& b) const {
            return TimerInfo::Comparer::Less(b.NextTime, b.Id, a.NextTime, a.Id);
        }
    };
    /// What a task keeps besides its ordering key.
    struct Task {
        std::function<void()> Callback;
        uint32_t IntervalTime = 0;
    };

    /// Stores the task and puts it into the queue (not during a tick).
    void Enqueue(TimerInfo&& task);
    /// Whether the live task `id` was cancelled.
    bool IsCanceled(uint32_t id) const;
    /// Removes an ended task from the map, which returns its id, and frees its slot.
    void End(uint32_t id, uint32_t slot);
    /// The queue's count as the warning gives it: tasks waiting to come due.
    size_t QueueCount() const;

    // Every task that has not ended: id -> cancelled (0 or 1). The ids come from the
    // counter of a CommonIdGenerator (forward only, skipping ids in use, warning from 50000
    // in use) whose ids in use are this map's keys: one table, not a generator's set
    // beside a map of the same ids.
    detail::IdCounter<uint8_t> _timerDict;
    // The queue: a binary min-heap by (NextTime, Id) of 16-byte entries, a third of what a
    // heap of whole tasks would move about; the callbacks stay in `_tasks`. A tick takes
    // the due entries off the heap into the tail of the same vector (the tick's execute
    // targets, last taken first) and runs them from there. Tasks added meanwhile wait in
    // `_addedDuringTick`, so `_tasks` does not grow (and move a running callback) during a
    // tick. At its end the repeating tasks of the tail and the added ones go into the heap.
    std::vector<QueueEntry> _timerQueue;
    std::vector<Task> _tasks;
    std::vector<uint32_t> _freeSlots;
    std::vector<TimerInfo> _addedDuringTick;
    bool _ticking = false;
    size_t _tickHeapSize = 0;  // while ticking: the heap's part of _timerQueue
    size_t _tickRequeued = 0;  // while ticking: repeating tasks run, due again later
    // Live tasks marked cancelled. While there are none (the usual case), taking a due
    // task off the queue needs no look-up of its flag.
    size_t _canceledCount = 0;
};

}  // namespace zelk::core
