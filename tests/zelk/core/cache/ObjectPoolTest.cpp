/*
 * Checks that a pool hands out idle objects before it calls its generator, also when several
 * threads take at once. Shared pointers make object identity visible, and the generator's counter
 * tells how many objects had to be created.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "zelk/core/cache/ObjectPool.h"

namespace zelk::core {
namespace {

TEST(ObjectPool, GeneratesWhenEmptyAndReusesReturnedObjects) {
    int generated = 0;
    ObjectPool<std::shared_ptr<int>> pool([&] { return std::make_shared<int>(++generated); });
    const auto a = pool.Get();
    const auto b = pool.Get();
    EXPECT_EQ(generated, 2);
    EXPECT_NE(a, b);

    *a = 42;  // nothing is reset on return
    pool.Return(a);
    EXPECT_EQ(pool.Get(), a);
    EXPECT_EQ(*a, 42);
    EXPECT_EQ(generated, 2);
    EXPECT_NE(pool.Get(), a);
    // The Get that returned a emptied the pool again, so the last one had to create a third
    // object.
    EXPECT_EQ(generated, 3);
}

TEST(ObjectPool, EachIdleObjectGoesToOneTakerAcrossThreads) {
    // Atomic because the generator runs on whichever worker thread finds the pool empty.
    std::atomic<int> generated{0};
    ObjectPool<std::shared_ptr<int>> pool([&] { return std::make_shared<int>(generated++); });
    constexpr int kIdle = 64;
    for (int i = 0; i < kIdle; ++i)
        pool.Return(std::make_shared<int>(-1 - i));

    constexpr int kThreads = 4;
    std::vector<std::vector<std::shared_ptr<int>>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop changes t, so it is captured by value. Each thread appends only to its own
        // vector, which is why taken needs no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kIdle / 2; ++i)
                taken[t].push_back(pool.Get());
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<int*> distinct;
    for (const auto& objects : taken) {
        for (const auto& object : objects)
            distinct.insert(object.get());
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kIdle / 2)) << "no object handed out twice";
    // 4 threads take 32 objects each, 128 in all; 64 come from the idle stock, so exactly 64 are
    // generated.
    EXPECT_EQ(generated.load(), kThreads * kIdle / 2 - kIdle);
    EXPECT_EQ(pool.IdleCount(), 0u);
}

}  // namespace
}  // namespace zelk::core
