// The downloader's write lanes alone: the order of one file's jobs, and the bound on the
// bytes that wait for the disk.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/assetpkg/detail/WriteLanes.h"

namespace {

using assetpkg::detail::LaneSlot;
using assetpkg::detail::WriteLanes;

// Jobs of many files, submitted interleaved, run in each file's own order, on its lane;
// each lane's end hook runs after its last job.
TEST(WriteLanesTest, EachFilesJobsRunInTheOrderTheyWereSubmitted) {
    constexpr int kFiles = 12, kJobs = 200;
    std::vector<LaneSlot> files(kFiles);
    std::vector<std::vector<int>> seen(kFiles);
    std::vector<std::thread::id> laneOf(kFiles);
    std::mutex mutex;
    bool wrongThread = false;
    std::vector<std::size_t> seenAtEnd(3, 0);  // jobs run when each lane's end hook ran
    {
        WriteLanes lanes(3, 1 << 20, [&](int lane) {
            std::lock_guard lock(mutex);
            for (int f = lane; f < kFiles; f += 3)
                seenAtEnd[static_cast<std::size_t>(lane)] += seen[static_cast<std::size_t>(f)].size();
        });
        for (int f = 0; f < kFiles; ++f)
            files[static_cast<std::size_t>(f)].lane = f % lanes.Count();
        for (int j = 0; j < kJobs; ++j) {
            for (int f = 0; f < kFiles; ++f) {
                lanes.Submit(files[static_cast<std::size_t>(f)], 100, [&, f, j] {
                    std::lock_guard lock(mutex);
                    auto& id = laneOf[static_cast<std::size_t>(f)];
                    if (j == 0)
                        id = std::this_thread::get_id();
                    else if (id != std::this_thread::get_id())
                        wrongThread = true;
                    seen[static_cast<std::size_t>(f)].push_back(j);
                });
            }
        }
        for (auto& file : files)
            lanes.Drain(file);
        for (auto& file : files)
            EXPECT_EQ(file.pending.load(), 0);
    }
    EXPECT_FALSE(wrongThread);
    for (std::size_t lane = 0; lane < 3; ++lane)  // after every job of its lane
        EXPECT_EQ(seenAtEnd[lane], static_cast<std::size_t>(kFiles / 3 * kJobs)) << "lane " << lane;
    for (int f = 0; f < kFiles; ++f) {
        ASSERT_EQ(seen[static_cast<std::size_t>(f)].size(), static_cast<std::size_t>(kJobs));
        for (int j = 0; j < kJobs; ++j)
            ASSERT_EQ(seen[static_cast<std::size_t>(f)][static_cast<std::size_t>(j)], j) << "file " << f;
    }
}

// Beyond the bound the submitter waits until queued bytes are written; a single job larger
// than the bound still passes when nothing else waits (no deadlock).
TEST(WriteLanesTest, SubmitWaitsWhileTheQueuedBytesWouldPassTheBound) {
    std::vector<LaneSlot> files(2);
    files[1].lane = 1;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<bool> firstRunning{false}, secondSubmitted{false}, secondRan{false};
    WriteLanes lanes(2, 1000);
    std::thread submitter([&] {
        lanes.Submit(files[0], 600, [&] {
            firstRunning = true;
            open.wait();
        });
        lanes.Submit(files[1], 600, [&] { secondRan = true; });  // another lane, but the same bound
        secondSubmitted = true;
    });
    while (!firstRunning)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondSubmitted.load()) << "600 + 600 bytes queued under a bound of 1000";
    gate.set_value();
    submitter.join();
    EXPECT_TRUE(secondSubmitted.load());
    lanes.Submit(files[0], 5000, [] {});  // alone above the bound
    lanes.Drain(files[0]);
    lanes.Drain(files[1]);
    EXPECT_TRUE(secondRan.load());
}

}  // namespace
