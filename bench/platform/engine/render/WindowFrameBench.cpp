// One frame of the launch screen in the window renderer (input pump, collecting the draw
// list, drawing, present) against an empty SDL frame (clear and present) in a window of the same size
// on the same kind of SDL renderer, both under a private Xvfb display. Allocations per
// frame are counted by the global allocator this binary replaces, over the renderer's
// part of the frame only (the benchmark's own text updates stay outside the count).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/render/WindowRenderer.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "support/XvfbDisplay.h"

namespace {

std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kWidth = 1280, kHeight = 720;

zelk::test::XvfbDisplay* display = nullptr;

// The repository's engine resources, from the binary's place in build/<preset>/bin.
std::filesystem::path EngineResources() {
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (bin / ".." / ".." / ".." / "resources" / "engine").lexically_normal();
}

engine::GameObject* At(engine::GameObject* root, const char* first, const char* second = nullptr) {
    engine::GameObject* at = root->FindChild(first);
    return at != nullptr && second != nullptr ? at->FindChild(second) : at;
}

void BM_LaunchScreenWindowFrame(benchmark::State& state) {
    if (!display->Ok()) {
        state.SkipWithError(display->Error().c_str());
        return;
    }
    engine::Debug::SetConsoleEnabled(false);
    engine::FrameLoop::Reset();
    engine::FrameLoop::Bind();
    engine::ApplicationSettings settings;
    settings.persistentDataPath = std::filesystem::temp_directory_path() / "zelk-bench-window";
    settings.engineResourcesPath = EngineResources();
    engine::Application::Configure(settings);

    engine::WindowRenderer::Options options;
    options.width = kWidth;
    options.height = kHeight;
    std::string why;
    auto window = engine::WindowRenderer::Create(options, &why);
    if (!window) {
        state.SkipWithError(why.c_str());
        return;
    }
    engine::Renderer::Install(window);
    // Every way out leaves no renderer installed and a fresh engine.
    struct Uninstall {
        ~Uninstall() { engine::FrameLoop::Reset(); }
    } uninstall;
    auto layout = engine::Resources::Load<engine::ObjectTemplate>("Engine/Launch/LaunchScreen");
    engine::GameObject* screen = layout ? layout->Instantiate() : nullptr;
    if (screen == nullptr) {
        state.SkipWithError("the launch screen layout did not load");
        return;
    }
    auto* bar = At(screen, "Progress", "Bar")->GetComponent<engine::Image>();
    auto* percent = At(screen, "Progress", "Percent")->GetComponent<engine::Text>();
    auto* download = At(screen, "Progress", "Download")->GetComponent<engine::Text>();
    At(screen, "Tip")->GetComponent<engine::Text>()->SetText("下载热更新 12/48");
    At(screen, "Step")->GetComponent<engine::Text>()->SetText("正在进入游戏……");

    // The texts a download shows: the percentage every frame, the rate twice a second.
    std::vector<std::string> percents, rates;
    for (int i = 0; i <= 100; ++i)
        percents.push_back(std::to_string(i) + "%");
    for (int i = 0; i < 16; ++i) {
        rates.push_back(std::to_string(12 + i) + ".4 MB / 48.0 MB   " + std::to_string(2 + i % 3) +
                        ".1 MB/s   " + std::to_string(40 - i) + " s left");
    }
    const auto update = [&](long frame) {
        const int step = static_cast<int>(frame % 1000);
        bar->SetFillAmount(step / 1000.0f);
        percent->SetText(percents[step / 10]);
        if (frame % 30 == 0)
            download->SetText(rates[(frame / 30) % rates.size()]);
    };
    // Steady state: every text of the loop drawn once, caches filled.
    for (long frame = 0; frame < 1000; ++frame) {
        update(frame);
        engine::FrameLoop::Step(0.016f);
    }

    // The window renderer's part of a frame, as the frame loop runs it: input, collecting
    // the draw list, drawing and presenting.
    engine::DrawList list;
    engine::Renderer::CollectInto(list);  // its first fill allocates the items
    long frame = 0, counted = 0;
    for (auto _ : state) {
        update(frame++);
        const long before = allocations.load(std::memory_order_relaxed);
        window->PumpEvents();
        engine::Renderer::CollectInto(list);
        window->Draw(list);
        counted += allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(counted) / state.iterations());
    state.counters["pixels"] = static_cast<double>(window->Width()) * window->Height();
    state.SetLabel(window->Backend());
}
BENCHMARK(BM_LaunchScreenWindowFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same kind of renderer as the window renderer's default: the GPU's when there is
// one, the CPU's when not.
void BM_EmptySdlFrame(benchmark::State& state) {
    if (!display->Ok()) {
        state.SkipWithError(display->Error().c_str());
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (window != nullptr && renderer == nullptr)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        for (int i = 0; i < 100; ++i) {
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
        }
        long counted = 0;
        for (auto _ : state) {
            const long before = allocations.load(std::memory_order_relaxed);
            SDL_Event event;
            while (SDL_PollEvent(&event) != 0) {
            }
            SDL_SetRenderDrawColor(renderer, 15, 18, 26, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
            counted += allocations.load(std::memory_order_relaxed) - before;
        }
        state.counters["allocs_per_frame"] =
            benchmark::Counter(static_cast<double>(counted) / state.iterations());
        SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_EmptySdlFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    zelk::test::XvfbDisplay xvfb("1280x720x24");
    display = &xvfb;
    if (!xvfb.Ok())
        std::fprintf(stderr, "%s\n", xvfb.Error().c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine::FrameLoop::Reset();  // no window outlives the display
    return 0;
}
