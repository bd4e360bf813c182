// One engine frame over 100 registered modules, against the same frame with no modules
// (the frame loop's own cost) and against a plain loop of 100 virtual OnUpdate calls
// (the cost of the updates themselves).
#include <benchmark/benchmark.h>

#include <any>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "zelk/client/Engine.h"

namespace zelk::client {
namespace {

long updates = 0;

// One class per module: the registry's identity is the class name.
template <int N>
class BenchModule : public IModule {
public:
    void OnCreate(const std::any&) override {}
    void OnUpdate() override { ++updates; }
    void OnDestroy() override {}
};

template <int... N>
void CreateModules(std::integer_sequence<int, N...>) {
    (Engine::CreateModule<BenchModule<N>>(), ...);
}

template <int... N>
std::vector<std::unique_ptr<IModule>> MakeModules(std::integer_sequence<int, N...>) {
    std::vector<std::unique_ptr<IModule>> modules;
    (modules.push_back(std::make_unique<BenchModule<N>>()), ...);
    return modules;
}

constexpr int kModules = 100;

// A bound frame loop with an initialised engine; `withModules` registers the 100 modules.
struct EngineSetup {
    explicit EngineSetup(bool withModules) {
        engine::Debug::SetConsoleEnabled(false);
        engine::FrameLoop::Reset();
        Engine::Reset();
        engine::FrameLoop::Bind();
        auto started = Engine::Initialize();
        started.Get();
        if (withModules)
            CreateModules(std::make_integer_sequence<int, kModules>{});
        engine::FrameLoop::Step(0.016f);  // sorts the list
    }
    ~EngineSetup() {
        engine::FrameLoop::Reset();
        Engine::Reset();
    }
};

void BM_EngineFrameWith100Modules(benchmark::State& state) {
    EngineSetup setup(true);
    for (auto _ : state)
        engine::FrameLoop::Step(0.016f);
    benchmark::DoNotOptimize(updates);
}
BENCHMARK(BM_EngineFrameWith100Modules);

void BM_EngineFrameWithoutModules(benchmark::State& state) {
    EngineSetup setup(false);
    for (auto _ : state)
        engine::FrameLoop::Step(0.016f);
}
BENCHMARK(BM_EngineFrameWithoutModules);

void BM_Direct100VirtualUpdates(benchmark::State& state) {
    const auto modules = MakeModules(std::make_integer_sequence<int, kModules>{});
    for (auto _ : state) {
        for (const auto& m : modules)
            m->OnUpdate();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(updates);
}
BENCHMARK(BM_Direct100VirtualUpdates);

}  // namespace
}  // namespace zelk::client
