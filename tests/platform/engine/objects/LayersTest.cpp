/*
 * Checks the layer table in both directions, with the answers for unknown names and for numbers
 * out of range.
 */
#include <gtest/gtest.h>

#include "platform/engine/objects/Layers.h"

namespace engine {
namespace {

TEST(Layers, NamesMapToNumbersAndUnknownNamesToMinusOne) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("UI"), 1);
    EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1);  // unnamed layers do not match an empty name

    ASSERT_TRUE(Layers::SetLayerName(8, "Effects"));
    EXPECT_EQ(Layers::NameToLayer("Effects"), 8);
    EXPECT_EQ(Layers::LayerToName(8), "Effects");
    EXPECT_FALSE(Layers::SetLayerName(32, "Out"));
    EXPECT_EQ(Layers::LayerToName(-1), "");
    // An empty name clears the entry, which also leaves the shared table without this test's
    // layer.
    ASSERT_TRUE(Layers::SetLayerName(8, ""));
    EXPECT_EQ(Layers::NameToLayer("Effects"), -1);
}

}  // namespace
}  // namespace engine
