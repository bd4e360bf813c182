#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "zelk/core/base/Exception.h"
#include "zelk/core/idgenerators/detail/IdMap.h"

namespace zelk::core {
namespace {

// Random inserts, lookups and erases checked against std::unordered_map, over dense
// runs, power-of-two strides and ids near the top of the range, so that probe runs
// wrap around the table and erase has to shift entries back across the end.
TEST(IdMap, AgreesWithAReferenceMapUnderRandomOperations) {
    const std::vector<std::pair<const char*, uint32_t>> patterns = {
        {"dense", 1}, {"stride 1024", 1024}, {"stride 65536", 65536}, {"top", 1}};
    for (const auto& [name, stride] : patterns) {
        std::mt19937 random(42);
        detail::IdMap<uint32_t> map;
        std::unordered_map<uint32_t, uint32_t> reference;
        const uint32_t base = std::string_view(name) == "top" ? UINT32_MAX - 3000 : 1;
        for (int step = 0; step < 20000; ++step) {
            const uint32_t id = base + (random() % 3000) * stride;
            switch (random() % 3) {
                case 0:
                    EXPECT_EQ(map.Insert(id, id ^ 0x5A5A), reference.emplace(id, id ^ 0x5A5A).second) << name;
                    break;
                case 1:
                    EXPECT_EQ(map.Erase(id), reference.erase(id) == 1) << name;
                    break;
                default: {
                    const uint32_t* found = map.Find(id);
                    ASSERT_EQ(found != nullptr, reference.contains(id)) << name << " id " << id;
                    if (found != nullptr) {
                        EXPECT_EQ(*found, reference[id]) << name;
                    }
                }
            }
            ASSERT_EQ(map.Size(), reference.size()) << name << " step " << step;
        }
        for (const auto& [id, value] : reference) {
            ASSERT_TRUE(map.Contains(id)) << name << " lost " << id;
        }
    }
}

TEST(IdMap, IdZeroIsReserved) {
    detail::IdSet set;
    EXPECT_THROW(set.Insert(0), ArgumentOutOfRangeException);
    EXPECT_FALSE(set.Contains(0));
    EXPECT_FALSE(set.Erase(0));
    EXPECT_TRUE(set.Insert(7));
    EXPECT_FALSE(set.Insert(7));
    EXPECT_EQ(set.Size(), 1u);
}

}  // namespace
}  // namespace zelk::core
