#include <gtest/gtest.h>

#include "zelk/core/extensions/ByteArrayExtension.h"
#include "zelk/core/extensions/StringExtension.h"

namespace zelk::core {
namespace {

TEST(TextExtensions, BytesAndTextRoundTripAsUtf8) {
    const std::vector<uint8_t> bytes = StringExtension::AsBytes("\u4e2d!");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE4, 0xB8, 0xAD, '!'}));
    EXPECT_EQ(ByteArrayExtension::AsString(bytes), "\u4e2d!");
    EXPECT_EQ(ByteArrayExtension::AsString(std::span<const uint8_t>(bytes).first(3)), "\u4e2d");
    EXPECT_EQ(ByteArrayExtension::AsString(std::span<const uint8_t>(bytes).first(2)), "\uFFFD");
}

}  // namespace
}  // namespace zelk::core
