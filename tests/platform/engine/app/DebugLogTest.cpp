// The engine log's delivery to its handlers: the text each handler receives, handlers
// that log again, handlers that come and go during a record, records from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/app/Debug.h"

namespace engine {
namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { Debug::SetConsoleEnabled(false); }
    void TearDown() override {
        for (int id : handlers)
            Debug::RemoveLogHandler(id);
        Debug::SetConsoleEnabled(true);
    }
    int Add(Debug::LogHandler handler) {
        handlers.push_back(Debug::AddLogHandler(std::move(handler)));
        return handlers.back();
    }
    /// A handler recording "<name>:<condition>".
    int Recorder(const std::string& name) {
        return Add([this, name](const std::string& condition, const std::string&, LogType) {
            std::lock_guard lock(seenLock);
            seen.push_back(name + ":" + condition);
        });
    }

    std::vector<int> handlers;
    std::mutex seenLock;
    std::vector<std::string> seen;
};

TEST_F(DebugLogTest, AHandlerThatLogsAgainLeavesTheOuterRecordWhole) {
    const std::string outer(100, 'o');  // longer than a short string, as records are
    Recorder("first");
    Add([](const std::string& condition, const std::string&, LogType) {
        if (condition[0] == 'o')
            Debug::Log(std::string(80, 'i'));
    });
    Recorder("last");
    Debug::Log(outer);
    const std::string inner(80, 'i');
    EXPECT_EQ(seen, (std::vector<std::string>{"first:" + outer, "first:" + inner, "last:" + inner,
                                              "last:" + outer}));
}

TEST_F(DebugLogTest, HandlersAddedOrRemovedDuringARecordCountFromTheNextOne) {
    int removed = 0;
    Recorder("a");
    Add([&](const std::string& condition, const std::string&, LogType) {
        if (condition != "one")
            return;
        Debug::RemoveLogHandler(removed);
        Recorder("added");
    });
    removed = Recorder("removed");
    Debug::Log("one");
    Debug::Log("two");
    EXPECT_EQ(seen, (std::vector<std::string>{"a:one", "removed:one", "a:two", "added:two"}));
}

TEST_F(DebugLogTest, RecordsFromSeveralThreadsReachTheHandlersWhole) {
    Recorder("h");
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i)
                Debug::Log(std::string(40 + t * 10, static_cast<char>('a' + t)) + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRecords; ++i)
            expected.insert("h:" + std::string(40 + t * 10, static_cast<char>('a' + t)) + std::to_string(i));
    }
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
}

// A destructor that runs after the thread's own log buffer is gone (a thread-local made
// before the thread's first record, or a static at process end) can still log.
TEST_F(DebugLogTest, ARecordMadeAfterTheThreadsLogBufferIsGoneIsDelivered) {
    Recorder("h");
    struct LogsWhenDestroyed {
        ~LogsWhenDestroyed() { Debug::Log(std::string(64, 'z') + " at thread end"); }
    };
    std::thread([] {
        thread_local LogsWhenDestroyed late;  // constructed first, so destroyed last
        (void)&late;
        Debug::Log(std::string(64, 'a') + " while running");
    }).join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "h:" + std::string(64, 'z') + " at thread end");
}

}  // namespace
}  // namespace engine
