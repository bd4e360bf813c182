#include "zelk/core/data/detail/FieldIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelk::core::detail {
namespace {

// The index must answer exactly what a search of the header answers: the first column of
// a name, -1 for a name not in it. The headers collide on the hash (same length, same first
// and last byte), repeat names, and hold the empty name.
TEST(FieldIndex, AgreesWithASearchOfTheHeader) {
    std::vector<std::vector<std::string>> headers = {
        {},
        {"Id"},
        {"Id", "Name", "Kind", "Level", "Weight", "Price", "Enabled", "Tags", "Desc"},
        {"aXb", "aYb", "aZb", "aXb", "", "a", "b", "", "ab"},
        {"Name", "Note", "Name", "Id"},
    };
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i)
        many.push_back("f" + std::to_string(i % 10) + std::to_string(i) + "x");
    headers.push_back(many);
    for (const std::vector<std::string>& fields : headers) {
        SCOPED_TRACE(testing::PrintToString(fields));
        const FieldIndex index(fields);
        std::vector<std::string> asked = fields;
        for (const char* extra : {"", "missing", "aWb", "IdX", "f0x", "Id "})
            asked.emplace_back(extra);
        for (const std::string& name : asked) {
            const auto found = std::find(fields.begin(), fields.end(), name);
            const int expected = found == fields.end() ? -1 : static_cast<int>(found - fields.begin());
            EXPECT_EQ(index.Find(name), expected) << "'" << name << "'";
        }
    }
}

}  // namespace
}  // namespace zelk::core::detail
