/*
 * Checks how 32-bit ids and UUIDs are handed out. A plain generator counts upward from its
 * starting value, passes over ids still in use and goes from the top of the range to 1, so 0 is
 * never issued. Returning an id lowers the live count but does not rewind the counter. The
 * thread-safe variant is exercised through several instances at once, because its ids come from
 * state shared between instances, so ids taken there are given back at the end.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "zelk/core/idgenerators/CommonIdGenerator.h"
#include "zelk/core/idgenerators/ThreadSafeIdGenerator.h"
#include "zelk/core/utils/IdUtils.h"

namespace zelk::core {
namespace {

TEST(CommonIdGenerator, CountsUpAndDoesNotReuseReturnedIdsBeforeWrapping) {
    CommonIdGenerator ids;
    EXPECT_EQ(ids.GenerateId(), 1u);
    EXPECT_EQ(ids.GenerateId(), 2u);
    EXPECT_EQ(ids.GenerateId(), 3u);
    ids.ReturnId(2);
    ids.ReturnId(99);  // never handed out: nothing happens
    EXPECT_EQ(ids.GenerateId(), 4u);
    EXPECT_EQ(ids.UsedCount(), 3u);
}

TEST(CommonIdGenerator, SkipsIdsInUse) {
    // The first argument is the last id counted, the set holds ids already in use: counting from
    // 4, ids 5 and 6 are passed over and 7 comes out.
    CommonIdGenerator ids(4, {5, 6});
    EXPECT_EQ(ids.GenerateId(), 7u);
}

TEST(CommonIdGenerator, WrapsFromTheTopToOneNeverZero) {
    CommonIdGenerator fresh(UINT32_MAX - 1);
    EXPECT_EQ(fresh.GenerateId(), UINT32_MAX);
    EXPECT_EQ(fresh.GenerateId(), 1u);

    // Skipping used ids across the wrap does not stop on 0 either.
    CommonIdGenerator crowded(UINT32_MAX - 1, {UINT32_MAX, 1});
    EXPECT_EQ(crowded.GenerateId(), 2u);

    // A returned id comes back once the counter reaches it again.
    CommonIdGenerator wrapped(UINT32_MAX, {3});
    wrapped.ReturnId(3);
    EXPECT_EQ(wrapped.GenerateId(), 1u);
    EXPECT_EQ(wrapped.GenerateId(), 2u);
    EXPECT_EQ(wrapped.GenerateId(), 3u);
}

TEST(CommonIdGenerator, WarnsOnEveryIdFromFiftyThousandLiveIds) {
    CommonIdGenerator ids;
    test::LogCapture log;
    for (size_t i = 0; i < CommonIdGenerator::WarningUsedCount; ++i)
        ids.GenerateId();
    // The check looks at the count before the new id is added. The first 50000 calls see 0 to
    // 49999 and stay silent; the next two see 50000 and 50001, the numbers in the messages.
    EXPECT_TRUE(log.Records().empty());
    ids.GenerateId();
    ids.GenerateId();
    ASSERT_EQ(log.Records().size(), 2u);
    EXPECT_EQ(log.Records()[0].level, ELogLevel::Warning);
    EXPECT_EQ(log.Records()[0].text, "CommonIdGenerator used id count >= 50000, now: 50000");
    EXPECT_EQ(log.Records()[1].text, "CommonIdGenerator used id count >= 50000, now: 50001");

    for (uint32_t id : {1u, 2u, 3u})
        ids.ReturnId(id);  // 49999 live
    log.Clear();
    ids.GenerateId();
    EXPECT_TRUE(log.Records().empty()) << "below the threshold again";
}

TEST(IdGenerators, UuidIsThirtyTwoLowerHexDigitsAndFresh) {
    std::set<std::string> seen;
    ThreadSafeIdGenerator shared;
    for (const std::string& uuid :
         {CommonIdGenerator::NewUUID(), IdUtils::GenerateUUID(), shared.GenerateUUID()}) {
        ASSERT_EQ(uuid.size(), 32u) << uuid;
        EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef"), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 3u);
}

// Two ThreadSafeIdGenerator instances share one id space; IdUtils has its own.
TEST(IdGenerators, ThreadSafeInstancesShareOneIdSpaceAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Captures t by value because the loop changes it while threads run. Each thread appends
        // only to its own inner vector, and the outer one is already full size, so no lock is
        // needed.
        threads.emplace_back([&, t] {
            ThreadSafeIdGenerator mine;  // a separate instance per thread
            for (int i = 0; i < kPerThread; ++i)
                got[t].push_back(mine.GenerateId());
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<uint32_t> all;
    for (const auto& ids : got)
        all.insert(ids.begin(), ids.end());
    // A duplicate would collapse in the set, so 4 * 2000 = 8000 entries proves every id was
    // distinct.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    ThreadSafeIdGenerator cleanup;
    for (uint32_t id : all)
        cleanup.ReturnId(id);

    const uint32_t a = IdUtils::GenerateId();
    const uint32_t b = IdUtils::GenerateId();
    EXPECT_EQ(b, a + 1) << "IdUtils counts in its own space";
    IdUtils::ReturnId(a);
    IdUtils::ReturnId(b);
}

}  // namespace
}  // namespace zelk::core
