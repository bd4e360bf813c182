#include <gtest/gtest.h>

#include "platform/engine/resources/Resources.h"
#include "support/ClientTest.h"
#include "support/CorruptInputs.h"
#include "zelk/client/core/config/LocalProjectConfigLoader.h"
#include "zelk/client/initlizers/InitializeOnLoad.h"

namespace zelk::client {
namespace {

class LocalProjectConfigLoaderTest : public test::ClientTest {};

TEST_F(LocalProjectConfigLoaderTest, ReadsTheBuiltinFile) {
    WriteResource("ProjectConfig.json",
                  R"({"game_id": 7, "channel_id": "oversea_1", "hot_fix_pop_limit": 50})");
    LocalProjectConfigLoader::LoadProjectConfig();
    EXPECT_EQ(ProjectConfig::GameId(), 7);
    EXPECT_TRUE(ProjectConfig::IsInternational());
    EXPECT_EQ(ProjectConfig::GetConfig("hot_fix_pop_limit", 0), 50);
}

TEST_F(LocalProjectConfigLoaderTest, MissingFileLeavesTheStoreEmptyAndLogsNothing) {
    LocalProjectConfigLoader::LoadProjectConfig();
    EXPECT_EQ(ProjectConfig::ToString(), "");
    EXPECT_TRUE(logs.empty());
}

TEST_F(LocalProjectConfigLoaderTest, MalformedFileIsLoggedAndKeepsWhatWasStored) {
    ProjectConfig::SetConfig("game_id", 3);
    const std::string deep = R"({"game_id": 9, "x": )" + core::test::NestedJsonArrays(100000) + "}";
    for (const std::string& text : {std::string(R"({"game_id": 9,)"), std::string("[1, 2]"), deep}) {
        SCOPED_TRACE(text.substr(0, 30));
        logs.clear();
        WriteResource("ProjectConfig.json", text);
        (void)engine::Resources::UnloadUnusedAssets();
        LocalProjectConfigLoader::LoadProjectConfig();
        EXPECT_EQ(ProjectConfig::GameId(), 3);
        EXPECT_TRUE(Logged(engine::LogType::Error, "LoadProjectConfig Catch Exception: "));
    }
}

TEST_F(LocalProjectConfigLoaderTest, RunsAsAStartUpHook) {
    bool found = false;
    for (const auto& name : InitializeOnLoad::Names())
        found = found || name == "LocalProjectConfigLoader.LoadProjectConfig";
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zelk::client
