/*
 * Checks that threads racing for the first instance build one object and share it, and that a
 * release makes the next request build another. A latch lets the threads start together, and a
 * counter in the constructor shows how often it ran.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "zelk/core/helpers/Singleton.h"

namespace zelk::core {
namespace {

// Atomic because a faulty singleton could run the constructor in several threads at once.
std::atomic<int> constructed{0};

class SlowToBuild : public Singleton<SlowToBuild> {
    // The constructor is private, so the base needs friendship to call it.
    friend class Singleton<SlowToBuild>;
    SlowToBuild() {
        ++constructed;
        // Widen the window in which a second thread could also see no instance.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

TEST(Singleton, ConstructedOnceUnderContentionAndAfreshAfterRlease) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const SlowToBuild*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes its own slot, so the vector needs no lock.
            seen[i] = SlowToBuild::Instance().get();
        });
    }
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(constructed.load(), 1);
    EXPECT_EQ(std::set<const SlowToBuild*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(SlowToBuild::Instance().get(), seen[0]);

    // Held across the release so that the old object still occupies its address; otherwise the new
    // one might be placed there and the pointers could match.
    const auto kept = SlowToBuild::Instance();
    SlowToBuild::Rlease();
    const auto fresh = SlowToBuild::Instance();
    EXPECT_EQ(constructed.load(), 2);
    EXPECT_NE(fresh.get(), kept.get());
    EXPECT_EQ(kept.get(), seen[0]) << "a holder keeps the released object alive";
    SlowToBuild::Rlease();
}

}  // namespace
}  // namespace zelk::core
