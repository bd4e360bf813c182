#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/CorruptInputs.h"
#include "support/ThrownType.h"
#include "zelk/client/core/config/ProjectConfig.h"

namespace zelk::client {
namespace {

using Json = nlohmann::ordered_json;

class ProjectConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ProjectConfig::Cache().Clear(); }
    void TearDown() override { ProjectConfig::Cache().Clear(); }
};

TEST_F(ProjectConfigTest, SetConfigsStoresJsonKindsAsTypedValues) {
    ProjectConfig::SetConfigs(Json::parse(R"({
        "game_id": 7, "channel_id": "cn_google_play_1", "iap_enable": false, "ratio": 1.5,
        "big": 2147483648, "low": -2147483648, "below": -2147483649, "whole_float": 50.0,
        "text": "50", "nothing": null, "list": [1], "map": {"a": 1}
    })"));
    EXPECT_EQ(ProjectConfig::GameId(), 7);
    EXPECT_TRUE(ProjectConfig::IsInternational());
    EXPECT_FALSE(ProjectConfig::IsTest());
    EXPECT_FALSE(ProjectConfig::IsEnableIap());
    EXPECT_EQ(ProjectConfig::GetConfig("ratio", 0.0), 1.5);
    EXPECT_EQ(core::test::ThrownType([] { (void)ProjectConfig::GetConfig("ratio", 0); }),
              "InvalidCastException");
    EXPECT_EQ(ProjectConfig::GetConfig("big", 0.0), 2147483648.0);
    EXPECT_EQ(core::test::ThrownType([] { (void)ProjectConfig::GetConfig("big", 0); }),
              "InvalidCastException");
    EXPECT_EQ(ProjectConfig::GetConfig("low", 0), -2147483648);
    EXPECT_EQ(ProjectConfig::GetConfig("below", 0.0), -2147483649.0);
    EXPECT_EQ(ProjectConfig::GetConfig("whole_float", 0.0), 50.0);
    EXPECT_EQ(core::test::ThrownType([] { (void)ProjectConfig::GetConfig("text", 0); }),
              "InvalidCastException");
    EXPECT_EQ(ProjectConfig::GetConfig("nothing", Json(1)), Json(nullptr));
    EXPECT_EQ(ProjectConfig::GetConfig("list", Json()), Json::array({1}));
    EXPECT_EQ(ProjectConfig::GetConfig("map", Json())["a"], 1);
}

TEST_F(ProjectConfigTest, SetConfigsOverwritesAndRefusesNonObjects) {
    ProjectConfig::SetConfigs(Json{{"pack_id", 1}, {"bundle_code", 2}});
    ProjectConfig::SetConfigs(Json{{"pack_id", 3}});
    EXPECT_EQ(ProjectConfig::PackId(), 3);
    EXPECT_EQ(ProjectConfig::BundleCode(), 2);
    EXPECT_EQ(core::test::ThrownType([] { ProjectConfig::SetConfigs(Json::array({1})); }),
              "InvalidCastException");
}

TEST_F(ProjectConfigTest, SetConfigsRefusesTooDeepDocumentsAndStoresNothing) {
    // A remote configuration of 100k nested arrays (200 KB), parsed elsewhere.
    const Json deep = Json::parse(R"({"game_id": 9, "x": )" + core::test::NestedJsonArrays(100000) + "}");
    EXPECT_EQ(core::test::ThrownType([&] { ProjectConfig::SetConfigs(deep); }), "FormatException");
    EXPECT_EQ(ProjectConfig::ToString(), "");
}

TEST_F(ProjectConfigTest, AbsentSettingsHaveTheirDefaults) {
    EXPECT_EQ(ProjectConfig::GameId(), 0);
    EXPECT_EQ(ProjectConfig::ChannelId(), std::nullopt);
    EXPECT_EQ(ProjectConfig::ServerUrl(), std::nullopt);
    EXPECT_TRUE(ProjectConfig::IsEnableIap());
    EXPECT_FALSE(ProjectConfig::IsTest());
    EXPECT_FALSE(ProjectConfig::IsInternational());
}

TEST_F(ProjectConfigTest, GameVersionsFallBackToTheApplicationVersions) {
    ProjectConfig::SetConfigs(Json{{"major_version", "1.2"}, {"minor_version", "3"}, {"version", "1.2.3"}});
    EXPECT_EQ(ProjectConfig::GameMajorVersion(), "1.2");
    EXPECT_EQ(ProjectConfig::GameMinorVersion(), "3");
    EXPECT_EQ(ProjectConfig::GameVersion(), "1.2.3");

    ProjectConfig::SetConfigs(
        Json{{"game_major_version", "1.4"}, {"game_minor_version", ""}, {"game_version", "1.4.9"}});
    EXPECT_EQ(ProjectConfig::GameMajorVersion(), "1.4");
    EXPECT_EQ(ProjectConfig::GameMinorVersion(), "");  // present though empty: no fallback
    EXPECT_EQ(ProjectConfig::GameVersion(), "1.4.9");
}

TEST_F(ProjectConfigTest, ChannelDecidesTestAndInternational) {
    struct Row {
        const char* channel;
        bool test;
        bool international;
    };
    const Row rows[] = {
        {"test", true, false},
        {"jrtt", true, false},
        {"Test", false, false},
        {"test_outer", false, false},
        {"huawei_oversea", false, true},
        {"google_play", false, true},
        {"cn_google_play_2", false, true},
        {"Oversea", false, false},
        {"", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channel);
        ProjectConfig::SetConfig("channel_id", row.channel);
        EXPECT_EQ(ProjectConfig::IsTest(), row.test);
        EXPECT_EQ(ProjectConfig::IsInternational(), row.international);
    }
}

TEST_F(ProjectConfigTest, FillProjectInfoWritesNullForAbsentIds) {
    ProjectConfig::SetConfigs(Json{{"product_id", "p"}, {"channel_id", "c"}});
    Json data{{"Time", 1}};
    ProjectConfig::FillProjectInfo(data);
    EXPECT_EQ(data.dump(),
              R"({"Time":1,"ProductId":"p","PublishId":null,"PlatformId":null,"ChannelId":"c"})");
}

}  // namespace
}  // namespace zelk::client
