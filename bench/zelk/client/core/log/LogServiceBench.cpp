// Engine log records per second through the log service (time stamp, type, text, one
// write per record, nothing buffered) against the baseline of fwrite + fflush of the same
// formatted line to a file. Both write to files in one scratch folder, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "support/ScratchDir.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/log/LogService.h"

namespace zelk::client {
namespace {

const std::string kMessage = "Create game module : zelk::client::EventManager, priority -3, frame 1024";

struct Folder {
    core::test::ScratchDir dir;
    Folder() {
        engine::FrameLoop::Bind();
        engine::Debug::SetConsoleEnabled(false);
        engine::ApplicationSettings settings = engine::Application::Settings();
        settings.persistentDataPath = dir.Path() / "data";
        engine::Application::Configure(settings);
    }
};

void BM_LogServiceRecord(benchmark::State& state) {
    Folder folder;
    Engine::CreateModule<LogService>();
    for (auto _ : state)
        engine::Debug::Log(kMessage);
    state.SetItemsProcessed(state.iterations());
    Engine::Reset();
}
BENCHMARK(BM_LogServiceRecord);

void BM_FwriteFflushBaseline(benchmark::State& state) {
    Folder folder;
    std::FILE* file = std::fopen((folder.dir.Path() / "baseline.log").c_str(), "ab");
    const std::string line = "05/01/2024 13:02:03 Log " + kMessage + "\n";
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FwriteFflushBaseline);

}  // namespace
}  // namespace zelk::client

BENCHMARK_MAIN();
