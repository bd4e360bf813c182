#include "async/DemangledName.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(DemangledName, ReadableNamesAndUnmangledNamesAsTheyAre) {
    EXPECT_EQ(async::DemangledName(typeid(std::out_of_range)), "std::out_of_range");
    EXPECT_EQ(async::DemangledName(typeid(std::vector<int>)), "std::vector<int, std::allocator<int> >");
    EXPECT_EQ(async::DemangledName(typeid(int)), "int");
    EXPECT_EQ(async::DemangledName("_ZN5async13DemangledNameEPKc"), "async::DemangledName(char const*)");
    // A C symbol or any other text does not demangle: it comes back unchanged.
    EXPECT_EQ(async::DemangledName("main"), "main");
    EXPECT_EQ(async::DemangledName(""), "");
}

}  // namespace
