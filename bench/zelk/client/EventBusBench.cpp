// Event bus: SendMessage to 1 and to 10 listeners against calling the same number of
// std::functions directly (the baseline), and PostMessage of 10,000 messages plus the
// frame update that delivers them against pushing the same messages into a plain vector
// and calling one std::function per message. Every listener calls the same member
// function on the same object, as screens do.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "zelk/client/core/event/EventManager.h"

namespace zelk::client {
namespace {

struct Tick : IEventMessage {
    int value = 1;
};

struct Screen {
    void OnTick(IEventMessage& message) { total += static_cast<Tick&>(message).value; }
    long total = 0;
};

// Distinct listeners (a bus refuses nothing, but equal ones would log a duplicate).
std::vector<Screen> MakeScreens(int count) {
    return std::vector<Screen>(static_cast<size_t>(count));
}

void BM_SendMessage(benchmark::State& state) {
    EventManager bus;
    auto screens = MakeScreens(static_cast<int>(state.range(0)));
    for (auto& s : screens)
        bus.AddListener<Tick>(EventListener(&s, &Screen::OnTick));
    Tick tick;
    for (auto _ : state)
        bus.SendMessage(tick);
    benchmark::DoNotOptimize(screens.front().total);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SendMessage)->Arg(1)->Arg(10);

void BM_DirectStdFunctionCalls(benchmark::State& state) {
    auto screens = MakeScreens(static_cast<int>(state.range(0)));
    std::vector<std::function<void(IEventMessage&)>> listeners;
    for (auto& s : screens)
        listeners.emplace_back([&s](IEventMessage& m) { s.OnTick(m); });
    Tick tick;
    for (auto _ : state) {
        for (const auto& l : listeners)
            l(tick);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(screens.front().total);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirectStdFunctionCalls)->Arg(1)->Arg(10);

constexpr int kPosted = 10000;

void BM_PostMessageThenUpdate(benchmark::State& state) {
    EventManager bus;
    Screen screen;
    bus.AddListener<Tick>(EventListener(&screen, &Screen::OnTick));
    const auto tick = std::make_shared<Tick>();
    for (auto _ : state) {
        for (int i = 0; i < kPosted; ++i)
            bus.PostMessage(tick);
        bus.OnUpdate();
    }
    benchmark::DoNotOptimize(screen.total);
    state.SetItemsProcessed(state.iterations() * kPosted);
}
BENCHMARK(BM_PostMessageThenUpdate)->Unit(benchmark::kMicrosecond);

void BM_VectorQueueThenDirectCalls(benchmark::State& state) {
    Screen screen;
    const std::function<void(IEventMessage&)> listener = [&screen](IEventMessage& m) { screen.OnTick(m); };
    const auto tick = std::make_shared<Tick>();
    std::vector<std::shared_ptr<IEventMessage>> queue;
    for (auto _ : state) {
        for (int i = 0; i < kPosted; ++i)
            queue.push_back(tick);
        for (auto& message : queue)
            listener(*message);
        queue.clear();
    }
    benchmark::DoNotOptimize(screen.total);
    state.SetItemsProcessed(state.iterations() * kPosted);
}
BENCHMARK(BM_VectorQueueThenDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk::client
