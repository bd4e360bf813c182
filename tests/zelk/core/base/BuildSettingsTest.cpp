/*
 * Checks that build settings load from JSON text or a file as a whole or not at all. The settings
 * are static state shared by the process, so the fixture clears them around each test and puts in
 * a known value, which shows whether a failed load changed anything. Errors come back through a
 * string, with the file path in front when a file was read.
 */
#include "zelk/core/base/BuildSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CorruptInputs.h"
#include "support/ScratchDir.h"

namespace zelk::core {
namespace {

class BuildSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildSettings::Clear();
        BuildSettings::Set("DesKey", "before");
    }
    void TearDown() override { BuildSettings::Clear(); }
};

TEST_F(BuildSettingsTest, OnlyAnObjectOfStringsIsTakenAndABadOneChangesNothing) {
    struct Case {
        std::string json;
        std::string error;  // "" when it loads
    };
    // An empty string is a valid value and counts as present. In the second row a valid setting
    // comes before the bad one, so finding it absent proves that nothing was stored before the
    // whole object was checked.
    const std::vector<Case> cases = {
        {R"({"DesKey":"k","GatewaySalt":""})", ""},
        {R"({"GatewaySalt":"s","DesKey":5})", "the setting 'DesKey' is a JSON number, not a string."},
        {R"({"DesKey":null})", "the setting 'DesKey' is a JSON null, not a string."},
        {R"({"DesKey":{"v":"k"}})", "the setting 'DesKey' is a JSON object, not a string."},
        {R"(["DesKey","k"])", "the settings are a JSON array, not an object of strings."},
        {"{\"DesKey\":\"k\",}",
         "The JSON text is malformed: parse error at line 1, column 15: syntax error while "
         "parsing object key - unexpected '}'; expected string literal"},
        {"{\"DesKey\":" + test::NestedJsonArrays(100000) + "}",
         "The JSON document nests deeper than 256 levels."},
    };
    for (const Case& c : cases) {
        // The nested document is over 100000 characters long, so the trace shows only its start.
        SCOPED_TRACE(c.json.substr(0, 40));
        BuildSettings::Set("DesKey", "before");
        std::string error;
        EXPECT_EQ(BuildSettings::LoadJson(c.json, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(BuildSettings::Get("DesKey"), c.error.empty() ? "k" : "before");
        EXPECT_EQ(BuildSettings::Has("GatewaySalt"), c.error.empty());
        // Without this, the GatewaySalt loaded by the first row would still be present when the
        // next row expects it absent.
        BuildSettings::Clear();
    }
}

TEST_F(BuildSettingsTest, FileErrorsNameTheFile) {
    test::ScratchDir dir;
    const std::string path = dir.File("BuildSettings.json");
    std::string error;
    EXPECT_FALSE(BuildSettings::Load(path, error));
    EXPECT_EQ(error, path + ": cannot be read: No such file or directory");

    test::ScratchDir::WriteAll(path, "{\n  \"DesKey\": \"s3cr3t");
    EXPECT_FALSE(BuildSettings::Load(path, error));
    EXPECT_EQ(error, path +
                         ": The JSON text is malformed: parse error at line 2, column 20: syntax error while "
                         "parsing value - invalid string: missing closing quote");
    EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << "a value is never shown";

    test::ScratchDir::WriteAll(path, R"({"DesKey":"k"})");
    EXPECT_TRUE(BuildSettings::Load(path, error));
    EXPECT_EQ(BuildSettings::Get("DesKey"), "k");
}

}  // namespace
}  // namespace zelk::core
