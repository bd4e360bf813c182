// A fresh engine and framework per test: the engine's application fixture (frame loop
// bound to the test thread, console off, engine log captured in `logs`, data and
// resources folders of its own, the repository's engine resources), an empty project
// configuration, and the framework engine reset afterwards.
//
//   class MyTest : public zelk::client::test::ClientTest {};
//   TEST_F(MyTest, X) { WriteResource("Config/A.csv", "Id\n1\n"); ... }
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/AppFixture.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"

namespace zelk::client::test {

class ClientTest : public engine::testing::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ProjectConfig::Cache().Clear();
    }
    void TearDown() override {
        AppTest::TearDown();
        Engine::Reset();
        ProjectConfig::Cache().Clear();
    }

    std::filesystem::path DataPath() const { return root / "data"; }
    std::string DataFile(std::string_view name) const { return (DataPath() / name).string(); }
};

}  // namespace zelk::client::test
