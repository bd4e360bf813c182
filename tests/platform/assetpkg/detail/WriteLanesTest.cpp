// The downloader's write lanes alone: the order of one file's jobs, and the bound on the
// bytes that wait for the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/assetpkg/detail/PartialFile.h"
#include "platform/assetpkg/detail/WriteLanes.h"
#include "support/ScratchDir.h"

namespace {

using assetpkg::detail::LaneSlot;
using assetpkg::detail::WriteLanes;

// Jobs of many files, submitted interleaved, run in each file's own order, on its lane.
TEST(WriteLanesTest, EachFilesJobsRunInTheOrderTheyWereSubmitted) {
    constexpr int kFiles = 12, kJobs = 200;
    std::vector<LaneSlot> files(kFiles);
    std::vector<std::vector<int>> seen(kFiles);
    std::vector<std::thread::id> laneOf(kFiles);
    std::mutex mutex;
    bool wrongThread = false;
    {
        WriteLanes lanes(3, 1 << 20);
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
    for (int f = 0; f < kFiles; ++f) {
        ASSERT_EQ(seen[static_cast<std::size_t>(f)].size(), static_cast<std::size_t>(kJobs));
        for (int j = 0; j < kJobs; ++j)
            ASSERT_EQ(seen[static_cast<std::size_t>(f)][static_cast<std::size_t>(j)], j) << "file " << f;
    }
}

// A file with a hash lane: its hash jobs run in their order on that lane (never on a
// write lane) while its writes run on its lane, and `WaitHashed` on its lane returns only
// after every hash job submitted before it ran.
TEST(WriteLanesTest, HashJobsRunInOrderOnTheHashLaneAndAreWaitedFor) {
    constexpr int kJobs = 300;
    std::vector<LaneSlot> files(2);
    files[1].lane = 1;
    files[0].hashLane = 0;
    files[1].hashLane = 1;
    std::mutex mutex;
    std::vector<std::vector<int>> hashed(2);
    std::vector<std::thread::id> writeThreads(2);
    bool hashOnAWriteLane = false, waitedTooLittle = false;
    {
        WriteLanes lanes(2, 1 << 20, 2);
        ASSERT_EQ(lanes.HashCount(), 2);
        for (int j = 0; j < kJobs; ++j) {
            for (std::size_t f = 0; f < files.size(); ++f) {
                lanes.Submit(files[f], 10, [&, f] {
                    std::lock_guard lock(mutex);
                    writeThreads[f] = std::this_thread::get_id();
                });
                lanes.SubmitHash(files[f], 10, [&, f, j] {
                    std::this_thread::sleep_for(std::chrono::microseconds(20));  // slower than the writes
                    std::lock_guard lock(mutex);
                    hashOnAWriteLane |= std::this_thread::get_id() == writeThreads[0] ||
                                        std::this_thread::get_id() == writeThreads[1];
                    hashed[f].push_back(j);
                });
            }
        }
        for (std::size_t f = 0; f < files.size(); ++f) {
            lanes.Submit(files[f], 0, [&, f] {
                lanes.WaitHashed(files[f]);
                std::lock_guard lock(mutex);
                waitedTooLittle |= hashed[f].size() != static_cast<std::size_t>(kJobs);
            });
        }
        for (auto& file : files)
            lanes.Drain(file);
        for (auto& file : files) {
            EXPECT_EQ(file.pending.load(), 0);
            EXPECT_EQ(file.hashing.load(), 0);
        }
    }
    EXPECT_FALSE(hashOnAWriteLane);
    EXPECT_FALSE(waitedTooLittle);
    for (std::size_t f = 0; f < files.size(); ++f) {
        ASSERT_EQ(hashed[f].size(), static_cast<std::size_t>(kJobs));
        for (int j = 0; j < kJobs; ++j)
            ASSERT_EQ(hashed[f][static_cast<std::size_t>(j)], j) << "file " << f;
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

// The sync at the end of a download opens the folders of the final names before the first
// write (one per file system); a folder it cannot open fails the download with its path.
TEST(WriteLanesTest, TheCacheSyncOpensEachFolderOrSaysWhichItCannot) {
    zelk::core::test::ScratchDir dir;
    const std::filesystem::path root = dir.Path();
    std::filesystem::create_directories(root / "a");
    std::vector<assetpkg::DownloadItem> items(3);
    items[0].FinalPath = root / "a" / "x";
    items[1].FinalPath = root / "a" / "y";
    items[2].FinalPath = root / "x";
    {
        assetpkg::detail::CacheSync sync;
        EXPECT_TRUE(sync.Open(items).text.empty());
        EXPECT_TRUE(sync.Sync().text.empty());
    }
    items.push_back({});
    items.back().FinalPath = root / "missing" / "z";
    assetpkg::detail::CacheSync sync;
    const auto failure = sync.Open(items);
    EXPECT_NE(failure.text.find((root / "missing").string()), std::string::npos) << failure.text;
    EXPECT_EQ(failure.error, ENOENT);
}

}  // namespace
