/*
 * Checks that work queued from other threads runs on the main thread at the next frame, and how
 * that timing combines with the event bus and timers. The fixture creates the service on the
 * test's own thread, which then counts as the main one. Tests queue tasks, run single frames and
 * compare what was recorded after each.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ClientEngineTest.h"
#include "support/FakeClock.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/services/MainThreadTaskService.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::servicestest {

using Trace = std::vector<std::string>;

class MainThreadTaskServiceTest : public test::ClientEngineTest {
protected:
    void SetUp() override {
        ClientEngineTest::SetUp();
        Initialize();
        service = Engine::CreateModule<MainThreadTaskService>();
    }
    MainThreadTaskService* service = nullptr;
};

TEST_F(MainThreadTaskServiceTest, WorkFromOtherThreadsRunsAtTheNextFrameOnTheMainThread) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);  // written on the main thread only
    std::atomic<int> offMain{0};
    std::atomic<bool> workerSaysMain{false};

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // The thread index is copied because the loop changes it while the workers run; the rest
        // is shared by reference and outlives the joins.
        workers.emplace_back([&, t] {
            if (service->IsMainThread())
                workerSaysMain = true;
            for (int i = 0; i < kPerThread; ++i) {
                service->AddTask([&, t, i] {
                    if (std::this_thread::get_id() != mainThread)
                        ++offMain;
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_TRUE(service->IsMainThread());
    EXPECT_FALSE(workerSaysMain);
    // The workers have finished, so 800 tasks are queued, yet none has run because no frame has
    // passed.
    for (const auto& s : seen)
        EXPECT_TRUE(s.empty());

    Frame();
    EXPECT_EQ(offMain, 0);
    std::vector<int> inOrder(kPerThread);
    for (int i = 0; i < kPerThread; ++i)
        inOrder[i] = i;
    // Order is checked per thread, 0 to 199. How the four threads interleave is left open.
    for (const auto& s : seen)
        EXPECT_EQ(s, inOrder);
}

TEST_F(MainThreadTaskServiceTest, DrainLogsErrorsAndLeavesWhatItQueuesForTheNextFrame) {
    Trace trace;
    // Queued first on purpose: the error must be logged without stopping the task behind it.
    service->AddTask([] { throw core::InvalidOperationException("task failed"); });
    service->AddTask([&] {
        trace.push_back("second");
        service->AddTask([&] { trace.push_back("queued by second"); });
    });

    Frame();
    // A drain that went on until the queue was empty would have run the nested task in this frame
    // too.
    EXPECT_EQ(trace, Trace{"second"});
    EXPECT_TRUE(LoggedContaining(engine::LogType::Exception, "task failed"));
    Frame();
    EXPECT_EQ(trace, (Trace{"second", "queued by second"}));
}

// With the launch's order (main-thread service, bus, schedule service, all defaulted),
// a main-thread task's post is delivered in its own frame; a timer callback's in the
// next one.
TEST_F(MainThreadTaskServiceTest, LaunchModuleOrderDecidesWhenPostsAreDelivered) {
    struct Note : IEventMessage {
        explicit Note(std::string t) : text(std::move(t)) {}
        std::string text;
    };
    core::test::FakeClock clock;
    auto* bus = Engine::CreateModule<EventManager>();
    auto* schedule = Engine::CreateModule<ScheduleService>();
    Trace delivered;
    bus->AddListener<Note>(
        EventListener([&](IEventMessage& m) { delivered.push_back(static_cast<Note&>(m).text); }));

    // This post and the timer below are both queued before the first frame, so the difference in
    // delivery comes from the order in which the modules are updated. The main-thread service was
    // created in SetUp, ahead of the bus, and the schedule service after it.
    service->AddTask([bus] { bus->PostMessage(Note("from task")); });
    schedule->AddTask(0, 0, [bus] { bus->PostMessage(Note("from timer")); });
    Frame();
    EXPECT_EQ(delivered, Trace{"from task"});
    Frame();
    EXPECT_EQ(delivered, (Trace{"from task", "from timer"}));
}

}  // namespace zelk::client::servicestest
