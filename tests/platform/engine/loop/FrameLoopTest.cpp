/*
 * Drives the frame loop by hand and checks what runs in which frame: game time, routines, posted
 * work, pumps, component callbacks and logged errors. Many tests advance with FrameLoop::Step,
 * which takes the length of the frame in seconds; those about the time between paced frames or the
 * end of the loop use FrameLoop::Run. The routines and the task defined first report through raw
 * pointers to a test's local variables. Those variables must outlive the routines, and
 * CountOnDestroy writes to its counter even when a suspended routine is merely destroyed.
 */
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "async/Task.h"
#include "platform/engine/EngineFixture.h"
#include "platform/engine/loop/Routine.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/GameObject.h"

namespace engine {
namespace {

using testing::EngineTest;

// Adds nothing to Component; it is there to own routines, which are started on a component and end
// with it.
class Host : public Component {};

// Counts before it yields, so the count is already 1 when StartRoutine returns and grows by one
// with each resumption.
Routine CountFrames(int* frames) {
    for (;;) {
        ++*frames;
        co_yield NextFrame();
    }
}

Routine WaitThenMark(float seconds, bool* done) {
    co_yield WaitForSeconds(seconds);
    *done = true;
}

// Yields first so that the exception is thrown while a frame resumes the routine, not inside
// StartRoutine.
Routine Throwing() {
    co_yield NextFrame();
    throw std::runtime_error("routine failed");
}

// Holds the only copy of a promise: destroying this routine's frame fails the task
// waiting on the promise, and that task resumes right there, inside the frame loop.
Routine HoldPromise(async::Promise<> promise) {
    // The loop has no end, so the promise is released only when the routine's frame is destroyed.
    for (;;)
        co_yield NextFrame();
}

// As a local of a coroutine it lives in the coroutine's frame, so its destructor also runs when a
// suspended routine is dropped without being resumed.
struct CountOnDestroy {
    int* count;
    ~CountOnDestroy() { ++*count; }
};

Routine CountFramesUntilDestroyed(int* frames, int* destroyed) {
    CountOnDestroy guard{destroyed};
    for (;;) {
        ++*frames;
        co_yield NextFrame();
    }
}

// Once its promise breaks, starts enough routines to make the routine list reallocate.
constexpr int kStartedWhenBroken = 64;
// The awaited task is taken by value and so lives in this coroutine's own frame. The host is a
// plain pointer and must still be alive when the promise breaks, because the routines are started
// on it then.
async::Task<> StartRoutinesWhenBroken(async::Task<> wait, Component* host, int* frames, int* destroyed) {
    try {
        co_await std::move(wait);
    } catch (const async::BrokenPromise&) {
    }
    // StartRoutine runs a routine up to its first wait, so frames has grown by 64 when this loop
    // ends.
    for (int i = 0; i < kStartedWhenBroken; ++i)
        host->StartRoutine(CountFramesUntilDestroyed(frames, destroyed));
}

// The predicate is taken by value: the routine is suspended long after the caller's temporary
// function object is gone.
Routine WaitOn(std::function<bool()> predicate, bool* resumed) {
    co_yield WaitUntil(std::move(predicate));
    *resumed = true;
}

class FrameLoopTest : public EngineTest {};

TEST_F(FrameLoopTest, TimeAdvancesScaledAndClampsLongFrames) {
    Time::SetTimeScale(0.5f);
    // 0.1 s at scale 0.5 gives 0.05 s of game time, while the unscaled delta stays at 0.1 s.
    FrameLoop::Step(0.1f);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.1f);
    FrameLoop::Step(5.0f);  // a stall: clamped to the maximum delta
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), Time::MaximumDeltaTime());
    EXPECT_EQ(Time::FrameCount(), 2);
    // The clamp comes before the scaling, so the stalled frame adds half of the maximum delta, not
    // half of 5 s.
    EXPECT_NEAR(Time::GameTime(), 0.05 + Time::MaximumDeltaTime() * 0.5, 1e-6);
}

TEST_F(FrameLoopTest, RoutineRunsAtOnceThenOncePerFrameUntilStopped) {
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    int frames = 0;
    const RoutineHandle h = host->StartRoutine(CountFrames(&frames));
    EXPECT_EQ(frames, 1) << "runs up to its first wait at start";
    FrameLoop::Step(0.016f);
    FrameLoop::Step(0.016f);
    // One count at the start plus one for each of the two steps.
    EXPECT_EQ(frames, 3);
    host->StopRoutine(h);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(frames, 3);
}

TEST_F(FrameLoopTest, WaitForSecondsCountsScaledGameTime) {
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    bool done = false;
    host->StartRoutine(WaitThenMark(1.0f, &done));
    Time::SetTimeScale(0.5f);
    // Each step adds 0.2 * 0.5 = 0.1 s of game time. After nine steps 1.8 s of unscaled time have
    // passed, so a wait that ignored the scale would already be over.
    for (int i = 0; i < 9; ++i)
        FrameLoop::Step(0.2f);  // 0.9 s of game time
    EXPECT_FALSE(done);
    FrameLoop::Step(0.2f);  // 1.0 s
    EXPECT_TRUE(done);
}

TEST_F(FrameLoopTest, RoutineEndsWithItsHostAndErrorsAreLogged) {
    auto* obj = GameObject::Create("H");
    auto* host = obj->AddComponent<Host>();
    int frames = 0;
    host->StartRoutine(CountFrames(&frames));
    host->StartRoutine(Throwing());
    FrameLoop::Step(0.016f);
    ASSERT_EQ(LogsOfType(LogType::Exception).size(), 1u);
    EXPECT_NE(LogsOfType(LogType::Exception)[0].condition.find("routine failed"), std::string::npos);
    Object::Destroy(obj);
    // Taken after the Destroy, so the next step shows whether the routine still runs without its
    // host.
    const int before = frames;
    FrameLoop::Step(0.016f);
    EXPECT_EQ(frames, before);
}

TEST_F(FrameLoopTest, ThrowingWaitPredicateIsLoggedAndStopsOnlyItsRoutine) {
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    int frames = 0;
    int checks = 0;
    bool resumed = false;
    host->StartRoutine(CountFrames(&frames));
    host->StartRoutine(WaitOn(
        [&]() -> bool {
            // Counted before the throw: a routine that stayed in the list after the failure would
            // raise this to 2 in the second step.
            ++checks;
            throw std::runtime_error("predicate failed");
        },
        &resumed));
    FrameLoop::Step(0.016f);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(frames, 3) << "the other routine goes on";
    ASSERT_EQ(LogsOfType(LogType::Exception).size(), 1u);
    EXPECT_NE(LogsOfType(LogType::Exception)[0].condition.find("predicate failed"), std::string::npos);
}

// Destroying a routine frame can run code (here: a task failing with BrokenPromise) that
// starts new routines while the frame loop is taking stopped routines out of its list.
TEST_F(FrameLoopTest, RoutineDestroyedOnItsStepMayStartRoutines) {
    auto* holder = GameObject::Create("Holder");
    auto* other = GameObject::Create("Other")->AddComponent<Host>();
    async::Promise<> promise;
    int frames = 0;
    int destroyed = 0;
    // The task runs at once up to its co_await and is waiting before the promise moves into the
    // routine below. GetTask has to be called before that move.
    auto task = StartRoutinesWhenBroken(promise.GetTask(), other, &frames, &destroyed);
    holder->AddComponent<Host>()->StartRoutine(HoldPromise(std::move(promise)));
    // The new routines are started on the other object, which stays alive; only the one holding
    // the promise loses its host.
    Object::Destroy(holder);
    FrameLoop::Step(0.016f);  // drops the holder's routine
    ASSERT_TRUE(task.IsCompleted());
    // The 64 routines have each run to their first wait within this step, but were not resumed a
    // second time in it.
    EXPECT_EQ(frames, kStartedWhenBroken);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(frames, 2 * kStartedWhenBroken) << "routines started meanwhile run on";
    EXPECT_EQ(destroyed, 0);
    FrameLoop::Shutdown();  // before the counters go out of scope
    EXPECT_EQ(destroyed, kStartedWhenBroken);
}

TEST_F(FrameLoopTest, RoutineDestroyedAtShutdownMayStartRoutines) {
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    async::Promise<> promise;
    int frames = 0;
    int destroyed = 0;
    auto task = StartRoutinesWhenBroken(promise.GetTask(), host, &frames, &destroyed);
    // The same host owns the holding routine and receives the new ones, so Shutdown meets them
    // while it is destroying routines.
    host->StartRoutine(HoldPromise(std::move(promise)));
    FrameLoop::Shutdown();
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(frames, kStartedWhenBroken);
    EXPECT_EQ(destroyed, kStartedWhenBroken) << "routines started during shutdown are destroyed by it";
}

TEST_F(FrameLoopTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadNextFrame) {
    async::Promise<int> promise;
    std::thread::id resumedOn;
    int value = 0;
    // The closure is kept in a named variable because a coroutine lambda reads its captures from
    // the closure object, which must live until the task has finished.
    auto body = [&]() -> async::Task<> {
        value = co_await promise.GetTask();
        resumedOn = std::this_thread::get_id();
    };
    auto task = body();
    std::thread worker([promise] { promise.SetResult(7); });
    worker.join();
    // The worker has been joined, so the result is set; the waiting task is still not resumed,
    // because its continuation is queued for the main thread.
    EXPECT_FALSE(task.IsCompleted());
    FrameLoop::Step(0.016f);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(value, 7);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(FrameLoopTest, PostedWorkRunsNextFrameEvenWhenAnItemThrows) {
    std::vector<std::string> trace;
    async::Dispatcher& main = FrameLoop::MainDispatcher();
    main.Post([&] {
        trace.push_back("first");
        // Posted while the queue is being run, so it belongs to the next frame and is missing from
        // the first trace.
        main.Post([&] { trace.push_back("posted by first"); });
    });
    main.Post([] { throw std::runtime_error("posted item failed"); });
    main.Post([&] { trace.push_back("third"); });

    FrameLoop::Step(0.016f);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "third"}));
    // The throwing item sits between the other two: it is logged once and does not keep the third
    // from running.
    EXPECT_EQ(LogsOfType(LogType::Exception).size(), 1u);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "third", "posted by first"}));
}

TEST_F(FrameLoopTest, ContinuationsQueuedAtTheEndOfRunStillRun) {
    async::Promise<int> promise;
    int value = 0;
    auto body = [&]() -> async::Task<> { value = co_await promise.GetTask(); };
    auto task = body();
    // Completed on a worker during the last frame: the resumption is queued for a frame
    // that never comes.
    FrameLoop::AddPump([promise] { std::thread([promise] { promise.SetResult(7); }).join(); });
    // Run has to run the queue once more after its single frame, or the task would never complete.
    EXPECT_EQ(FrameLoop::Run(1), 1);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(value, 7);
}

// Between paced frames the main thread is free: work that another thread posted during a
// frame runs before the next frame begins (it used to wait for that frame's start), and so
// does what another thread posts while that work runs (the completion it waits for; this
// too used to wait); what the work posts to the main thread itself waits for the next frame.
TEST_F(FrameLoopTest, RunRunsWorkPostedFromAnotherThreadBetweenFrames) {
    std::vector<std::pair<std::string, int64_t>> ran;
    const auto record = [&](const char* what) { ran.emplace_back(what, Time::FrameCount()); };
    FrameLoop::AddPump([&] {
        // Pumps are called in each frame; this one acts in frame 1 only.
        if (Time::FrameCount() != 1)
            return;
        // The post must come from another thread, since work the main thread posts itself waits
        // for the next frame. The join makes sure it is queued before frame 1 ends.
        std::thread([&] {
            FrameLoop::MainDispatcher().Post([&] {
                record("posted during the frame");
                std::thread([&] {
                    FrameLoop::MainDispatcher().Post([&] {
                        record("posted meanwhile");
                        FrameLoop::MainDispatcher().Post([&] { record("posted by itself"); });
                    });
                }).join();
            });
        }).join();
    });
    // 50 frames per second leave 20 ms per frame, which gives Run spare time between frames to run
    // posted work.
    FrameLoop::SetTargetFrameRate(50);
    EXPECT_EQ(FrameLoop::Run(3), 3);
    // The number is the frame count when the item ran. It is still 1 in the pause after frame 1;
    // the item posted by the main thread itself waits and sees 2.
    const std::vector<std::pair<std::string, int64_t>> expected{
        {"posted during the frame", 1}, {"posted meanwhile", 1}, {"posted by itself", 2}};
    EXPECT_EQ(ran, expected);
}

// An object that work between frames creates starts its components at once (Start before
// the next frame); their first Update is still that frame's. One created in a frame starts
// in the next frame, as before.
TEST_F(FrameLoopTest, ComponentsCreatedBetweenFramesStartBeforeTheNextFrame) {
    // The pointer is set after AddComponent returns, so Start and Update may use it, but an Awake
    // override would still find it null.
    struct Probe : Component {
        std::vector<std::pair<std::string, int64_t>>* seen = nullptr;
        void Start() override { seen->emplace_back("start", Time::FrameCount()); }
        void Update() override { seen->emplace_back("update", Time::FrameCount()); }
    };
    std::vector<std::pair<std::string, int64_t>> between, inFrame;
    FrameLoop::AddPump([&] {
        if (Time::FrameCount() != 1)
            return;
        GameObject::Create("in a frame")->AddComponent<Probe>()->seen = &inFrame;
        std::thread([&] {
            FrameLoop::MainDispatcher().Post(
                [&] { GameObject::Create("between frames")->AddComponent<Probe>()->seen = &between; });
        }).join();
    });
    FrameLoop::SetTargetFrameRate(50);
    EXPECT_EQ(FrameLoop::Run(3), 3);
    // Start sees frame 1 because the counter does not move until frame 2 begins, and the first
    // Update comes with that frame.
    const std::vector<std::pair<std::string, int64_t>> startedAtOnce{
        {"start", 1}, {"update", 2}, {"update", 3}};
    // Pumps run ahead of the component callbacks, so an object made by a pump in frame 1 both
    // starts and updates in frame 1.
    const std::vector<std::pair<std::string, int64_t>> startedInTheFrame{
        {"start", 1}, {"update", 1}, {"update", 2}, {"update", 3}};
    EXPECT_EQ(between, startedAtOnce);
    EXPECT_EQ(inFrame, startedInTheFrame);
}

TEST_F(FrameLoopTest, ShutdownDropsWorkThatKeepsPostingItself) {
    int runs = 0;
    // The function refers to itself by reference, so the named variable must outlive the queued
    // calls.
    std::function<void()> again = [&] {
        ++runs;
        FrameLoop::MainDispatcher().Post(again);
    };
    FrameLoop::MainDispatcher().Post(again);
    // Shutdown runs queued work for more than one round, since that work may post more, but gives
    // up at some point, logs one error and drops the rest.
    FrameLoop::Shutdown();  // returns
    EXPECT_GT(runs, 1);
    EXPECT_EQ(LogsOfType(LogType::Error).size(), 1u);
    const int atShutdown = runs;
    FrameLoop::Step(0.016f);
    EXPECT_EQ(runs, atShutdown) << "what was left is dropped, not run later";
}

TEST_F(FrameLoopTest, PumpsRunEveryFrameUntilRemoved) {
    int calls = 0;
    const int id = FrameLoop::AddPump([&] { ++calls; });
    FrameLoop::Step(0.016f);
    FrameLoop::Step(0.016f);
    FrameLoop::RemovePump(id);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(calls, 2);
}

TEST_F(FrameLoopTest, RunStopsOnQuitAndEndsTheApplication) {
    struct Quitter : Component {
        int updates = 0;
        bool* destroyed = nullptr;
        void Update() override {
            if (++updates == 3)
                FrameLoop::Quit();
        }
        void OnDestroy() override { *destroyed = true; }
    };
    bool destroyed = false;
    GameObject::Create("Q")->AddComponent<Quitter>()->destroyed = &destroyed;
    // A high rate keeps the pauses between frames at about 1 ms.
    FrameLoop::SetTargetFrameRate(1000);
    // The frame in which Quit is called is finished and counted, so three updates give 3. Run then
    // destroys the objects itself, without a separate Shutdown call.
    EXPECT_EQ(FrameLoop::Run(100), 3);
    EXPECT_TRUE(destroyed);
}

TEST_F(FrameLoopTest, UnobservedTaskErrorsReachTheExceptionLog) {
    []() -> async::Task<> {
        throw std::runtime_error("nobody awaited");
        // Never reached, but its presence makes the lambda a coroutine; without it the exception
        // would go straight to the caller instead of into a task.
        co_return;
    }();
    // No Step is needed: the error is logged by the time the discarded task is gone.
    ASSERT_EQ(LogsOfType(LogType::Exception).size(), 1u);
    EXPECT_NE(logs.back().condition.find("nobody awaited"), std::string::npos);
}

TEST_F(FrameLoopTest, LogRecordsCarryTypeAndStackExceptForPlainLines) {
    Debug::Log("plain");
    Debug::LogWarning("warn");
    Debug::LogError("err");
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].type, LogType::Log);
    EXPECT_TRUE(logs[0].stackTrace.empty());
    EXPECT_EQ(logs[1].type, LogType::Warning);
    EXPECT_FALSE(logs[1].stackTrace.empty());
    EXPECT_EQ(logs[2].condition, "err");
    EXPECT_EQ(LogTypeName(LogType::Assert), "Assert");
}

}  // namespace
}  // namespace engine
