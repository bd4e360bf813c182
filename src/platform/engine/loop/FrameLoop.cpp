#include "platform/engine/loop/FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "async/Task.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/Guarded.h"
#include "platform/engine/detail/World.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/render/Renderer.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/scenes/SceneLoader.h"
#include "platform/engine/web/WebRequestManager.h"

namespace engine {

using detail::Guarded;

namespace detail {
World& GetWorld() {
    static World world;
    return world;
}
}  // namespace detail

using detail::GetWorld;

namespace {

using SteadyClock = std::chrono::steady_clock;

std::optional<SteadyClock::time_point>& LastStep() {
    static std::optional<SteadyClock::time_point> last;
    return last;
}

// Arms the wait a routine just yielded: deadlines are absolute on their clock.
void Arm(detail::RoutineEntry& entry) {
    const Wait& wait = entry.handle.promise().wait;
    switch (wait.kind) {
        case Wait::Kind::Seconds:
            entry.deadline = Time::GameTime() + wait.seconds;
            break;
        case Wait::Kind::SecondsRealtime:
            entry.deadline = Time::RealtimeSinceStartup() + wait.seconds;
            break;
        default:
            entry.deadline = 0;
            break;
    }
}

// Takes no entry reference: a predicate may start routines and so move the list.
bool Ready(Routine::Handle handle, double deadline) {
    const Wait& wait = handle.promise().wait;
    switch (wait.kind) {
        case Wait::Kind::NextFrame:
            return true;
        case Wait::Kind::Seconds:
            return Time::GameTime() >= deadline;
        case Wait::Kind::SecondsRealtime:
            return Time::RealtimeSinceStartup() >= deadline;
        case Wait::Kind::Until:
            return !wait.until || wait.until();
    }
    return true;
}

void LogFailure(const std::exception_ptr& error) {
    Debug::LogException(error);
}

// Destroys routine frames taken out of the routine list. A frame's locals may run code
// (a promise breaking resumes its waiting task right here) that starts or stops routines,
// so no frame is destroyed while the list is being walked or erased.
// The entries are taken over: they die here, after their frames.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void DestroyFrames(std::vector<detail::RoutineEntry> entries) {
    for (auto& r : entries) {
        if (r.handle)
            r.handle.destroy();
    }
}

// How often shutdown repeats its steps while they produce more work (posted work that
// posts again, destroyed routines that start routines) before it drops what is left.
constexpr int kShutdownRounds = 100;

// Resumes a routine once; true when it is still running afterwards.
bool Resume(Routine::Handle handle) {
    handle.resume();
    if (!handle.done())
        return true;
    if (auto error = handle.promise().error)
        Debug::LogException(error);
    return false;
}

}  // namespace

void FrameLoop::Bind() {
    auto& w = GetWorld();
    w.mainThread.store(std::this_thread::get_id());
    async::Dispatcher::SetCurrent(&w.mainDispatcher);
    async::SetUnobservedErrorHandler([](const std::exception_ptr& error) { Debug::LogException(error); });
}

bool FrameLoop::IsMainThread() {
    return GetWorld().mainThread.load() == std::this_thread::get_id();
}

async::Dispatcher& FrameLoop::MainDispatcher() {
    return GetWorld().mainDispatcher;
}

void FrameLoop::Step() {
    const auto now = SteadyClock::now();
    auto& last = LastStep();
    const float delta = last ? std::chrono::duration<float>(now - *last).count() : 0.0f;
    last = now;
    Step(delta);
}

void FrameLoop::Step(float unscaledDeltaSeconds) {
    auto& w = GetWorld();
    Time::Advance(unscaledDeltaSeconds);

    // Posted work first, so continuations of operations completed on other threads see
    // this frame's state before components update. Only what was queued before the frame
    // runs, whatever throws.
    w.mainDispatcher.RunPending(LogFailure);

    const auto pumps = w.pumps;  // a pump may add or remove pumps
    for (const auto& [id, pump] : pumps)
        Guarded(pump);

    Guarded([] { SceneLoader::Step(); });
    UpdateComponents();
    StepRoutines();
    Guarded([] { Renderer::DrawFrame(); });
    FreeDestroyed();
}

int64_t FrameLoop::Run(int64_t maxFrames) {
    auto& w = GetWorld();
    if (!IsMainThread())
        Bind();
    int64_t frames = 0;
    while (!w.quit.load() && (maxFrames < 0 || frames < maxFrames)) {
        const auto start = SteadyClock::now();
        Step();
        ++frames;
        const bool last = w.quit.load() || (maxFrames >= 0 && frames >= maxFrames);
        if (w.targetFrameRate > 0 && !last) {
            IdleUntil(start + std::chrono::duration_cast<SteadyClock::duration>(
                                  std::chrono::duration<double>(1.0 / w.targetFrameRate)));
        }
    }
    Shutdown();
    return frames;
}

void FrameLoop::Quit() {
    GetWorld().quit.store(true);
}
bool FrameLoop::QuitRequested() {
    return GetWorld().quit.load();
}

void FrameLoop::SetTargetFrameRate(int fps) {
    GetWorld().targetFrameRate = fps;
}
int FrameLoop::TargetFrameRate() {
    return GetWorld().targetFrameRate;
}

int FrameLoop::AddPump(std::function<void()> pump) {
    auto& w = GetWorld();
    const int id = w.nextPump++;
    w.pumps.emplace_back(id, std::move(pump));
    return id;
}

void FrameLoop::RemovePump(int id) {
    std::erase_if(GetWorld().pumps, [id](const auto& p) { return p.first == id; });
}

void FrameLoop::Shutdown() {
    auto& w = GetWorld();
    SceneLoader::Clear();
    // Posted work runs first, while the objects it was written against still exist: those
    // are mostly resumptions of suspended tasks, which would otherwise never finish (nor
    // free their frames). Each step may cause more work, so the steps repeat until a round
    // leaves nothing behind.
    for (int round = 0;; ++round) {
        if (round == kShutdownRounds) {
            const std::size_t dropped = w.mainDispatcher.DropPending();
            DestroyFrames(std::exchange(w.routines, {}));
            FreeDestroyed();
            Debug::LogError("FrameLoop::Shutdown: work kept coming after " + std::to_string(kShutdownRounds) +
                            " rounds; dropped " + std::to_string(dropped) + " posted items unrun");
            return;
        }
        // Requests still running end as aborted now, so their continuations run in this
        // drain, not from a static destructor after the engine is gone.
        WebRequestManager::Instance().AbortAll();
        w.mainDispatcher.RunPending(LogFailure);
        SceneManager::DestroyAll();
        DestroyFrames(std::exchange(w.routines, {}));
        FreeDestroyed();
        if (w.mainDispatcher.PendingCount() == 0 && w.routines.empty() &&
            WebRequestManager::Instance().ActiveCount() == 0)
            return;
    }
}

void FrameLoop::Reset() {
    auto& w = GetWorld();
    Shutdown();
    w.pumps.clear();
    Renderer::Install(nullptr);
    w.targetFrameRate = -1;
    w.quit.store(false);
    Time::Reset();
    LastStep().reset();
}

void FrameLoop::Register(Component* component) {
    GetWorld().components.emplace_back(component);
}

void FrameLoop::Bury(std::unique_ptr<Object> object) {
    if (object)
        GetWorld().destroyed.push_back(std::move(object));
}

// The main thread between two frames. Work posted to the main dispatcher (continuations
// of network, disk and timer operations completed on other threads, work posted during the
// frame) runs as soon as it is queued instead of at the next frame's start: nothing else
// runs on the main thread until then, so the order is the same, but a chain of such
// operations no longer loses most of a frame at each step. The frames keep the target
// rate. What this work posts to the main thread itself waits for the next frame, so work
// that keeps posting itself cannot keep the thread busy (and, the queue keeping its order,
// so does whatever is queued after it); what only other threads post meanwhile (the
// completions that work was waiting for) still runs at once. The components this work
// creates start at once too (their `Start` comes before the next frame instead of in it):
// creating an object starts its components, and the player does not wait for a frame to
// see it.
void FrameLoop::IdleUntil(SteadyClock::time_point nextFrame) {
    auto& w = GetWorld();
    while (!w.quit.load() && w.mainDispatcher.WaitForWorkUntil(nextFrame)) {
        const uint64_t own = w.mainDispatcher.OwnPosts();
        w.mainDispatcher.RunPending(LogFailure);
        StartComponents();
        if (w.mainDispatcher.OwnPosts() != own)
            break;
    }
    std::this_thread::sleep_until(nextFrame);
}

void FrameLoop::StartComponents() {
    auto& w = GetWorld();
    // Components added during this pass wait for the next frame, as in UpdateComponents.
    const std::size_t count = w.components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = w.components[i].Get();
        if (c == nullptr || c->_started || !c->_awoken || !c->_enabled)
            continue;
        if (!c->GetGameObject()->ActiveInHierarchy())
            continue;
        c->_started = true;
        Guarded([c] { c->Start(); });
    }
}

void FrameLoop::UpdateComponents() {
    auto& w = GetWorld();
    // Components added during this pass wait for the next frame.
    const std::size_t count = w.components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = w.components[i].Get();
        if (c == nullptr || !c->_awoken || !c->_enabled)
            continue;
        if (!c->GetGameObject()->ActiveInHierarchy())
            continue;
        if (!c->_started) {
            c->_started = true;
            Guarded([c] { c->Start(); });
            if (c->IsDestroyed() || !c->_enabled)
                continue;
        }
        Guarded([c] { c->Update(); });
    }
}

RoutineHandle FrameLoop::StartRoutine(Component* host, Routine routine) {
    auto& w = GetWorld();
    Routine::Handle handle = routine.Release();
    if (!handle)
        return 0;
    if (!Resume(handle)) {
        handle.destroy();
        return 0;
    }
    detail::RoutineEntry entry;
    entry.id = w.nextRoutine++;
    entry.host = host;
    entry.hostRef = Weak<Component>(host);
    entry.handle = handle;
    Arm(entry);
    w.routines.push_back(std::move(entry));
    return w.routines.back().id;
}

void FrameLoop::StopRoutine(Component* host, RoutineHandle id) {
    for (auto& r : GetWorld().routines) {
        if (r.id == id && r.host == host)
            r.stopped = true;
    }
}

void FrameLoop::StopAllRoutines(Component* host) {
    for (auto& r : GetWorld().routines) {
        if (r.host == host)
            r.stopped = true;
    }
}

void FrameLoop::StepRoutines() {
    auto& w = GetWorld();
    const std::size_t count = w.routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Re-read the entry each time: a resumed routine may start others (and grow the list).
        if (w.routines[i].stopped || !w.routines[i].hostRef) {
            w.routines[i].stopped = true;
            continue;
        }
        const Routine::Handle handle = w.routines[i].handle;
        bool ready = false;
        if (!Guarded([&] { ready = Ready(handle, w.routines[i].deadline); })) {
            w.routines[i].stopped = true;  // a throwing predicate ends its routine
            continue;
        }
        if (!ready)
            continue;
        if (Resume(handle)) {
            Arm(w.routines[i]);
        } else {
            w.routines[i].stopped = true;
        }
    }
    std::vector<detail::RoutineEntry> finished;
    std::erase_if(w.routines, [&](detail::RoutineEntry& r) {
        if (!r.stopped)
            return false;
        finished.push_back(std::move(r));
        return true;
    });
    DestroyFrames(std::move(finished));
}

void FrameLoop::FreeDestroyed() {
    auto& w = GetWorld();
    // Destructors may destroy further objects: drain until nothing is left.
    GameObject::DetachDestroyed();
    while (!w.destroyed.empty()) {
        auto batch = std::move(w.destroyed);
        w.destroyed.clear();
        batch.clear();
        GameObject::DetachDestroyed();
    }
    std::erase_if(w.components, [](const Weak<Component>& c) { return !c; });
}

}  // namespace engine
