// Timer: AddTask then one Tick of N one-shot tasks that are all due, against the
// baseline of a std::priority_queue of the same entries (push all, then pop all and call
// each callback). Both run in this binary so their ratio is measured in one run.
//
// Above 10000 live tasks the timer (and above 50000 its id generator) logs a warning on
// every add; the warning level is switched off here so that the figure is the queue's
// own cost, not the cost of formatting 140000 log lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "zelk/core/log/Log.h"
#include "zelk/core/timers/Timer.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core {
namespace {

constexpr int64_t kNow = 1700000000000;
constexpr int kTasks = 100000;

int64_t FixedNow() {
    return kNow;
}

// Due times spread over the last 100 s in a scrambled order, all due at kNow.
int64_t DueTime(int i) {
    return kNow - (static_cast<int64_t>(i) * 7919) % 100000;
}

struct QuietClock {
    QuietClock() {
        Log::DisableLogLevel(ELogLevel::Warning);
        TimeUtils::SetDeviceClock(&FixedNow);
        TimeUtils::UpdateServerTime(kNow);
    }
    ~QuietClock() {
        TimeUtils::SetDeviceClock(nullptr);
        TimeUtils::UpdateServerTime(TimeUtils::DeviceNowMs());
        Log::EnableLogLevel(ELogLevel::Warning);
    }
};

void BM_TimerAddThenTickAllDue(benchmark::State& state) {
    QuietClock quiet;
    int64_t sum = 0;
    for (auto _ : state) {
        Timer timer;
        for (int i = 0; i < kTasks; ++i)
            timer.AddTask(DueTime(i), 0, [&sum, i] { sum += i; });
        timer.Tick();
        if (timer.Count() != 0)
            state.SkipWithError("tasks left after the tick");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_TimerAddThenTickAllDue)->Unit(benchmark::kMillisecond);

struct Entry {
    int64_t NextTime;
    uint32_t Id;
    std::function<void()> Callback;
};
struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
        return a.NextTime != b.NextTime ? a.NextTime > b.NextTime : a.Id > b.Id;
    }
};

void BM_PriorityQueuePushThenPopAll(benchmark::State& state) {
    int64_t sum = 0;
    for (auto _ : state) {
        std::priority_queue<Entry, std::vector<Entry>, Later> queue;
        for (int i = 0; i < kTasks; ++i) {
            queue.push(Entry{DueTime(i), static_cast<uint32_t>(i + 1), [&sum, i] { sum += i; }});
        }
        while (!queue.empty() && queue.top().NextTime <= kNow) {
            queue.top().Callback();
            queue.pop();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PriorityQueuePushThenPopAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk::core

BENCHMARK_MAIN();
