// An engine test with a fresh application folder per test: a temporary data folder and a
// built-in resources folder that the test fills, the engine's own resources from the
// repository, and the resource cache emptied between tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/ScratchDir.h"

#include "platform/engine/EngineFixture.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/resources/Resources.h"

namespace engine::testing {

class AppTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _scratch.emplace();
        root = _scratch->Path();
        Application::Configure(Settings());
    }
    void TearDown() override {
        EngineTest::TearDown();
        (void)Resources::UnloadUnusedAssets();
        _scratch.reset();
    }

    /// The settings of this test's folders; tests may change them and `Configure` again.
    ApplicationSettings Settings() const {
        ApplicationSettings s;
        s.version = "1.2.3";
        s.identifier = "com.zelk.test";
        s.persistentDataPath = root / "data";
        s.builtinFilesPath = root / "builtin";
        s.resourcesPath = root / "builtin" / "Resources";
        s.engineResourcesPath = EngineResources();
        return s;
    }

    /// The repository's engine resources folder.
    static std::filesystem::path EngineResources() {
        return (std::filesystem::path(ZELK_TEST_DATA_DIR) / ".." / ".." / "resources" / "engine")
            .lexically_normal();
    }

    /// Writes a file below the built-in resources folder.
    void WriteResource(const std::string& relative, std::string_view content) const {
        const auto file = root / "builtin" / "Resources" / relative;
        std::filesystem::create_directories(file.parent_path());
        zelk::core::test::ScratchDir::WriteAll(file.string(), content);
    }

    std::filesystem::path root;

private:
    std::optional<zelk::core::test::ScratchDir> _scratch;
};

}  // namespace engine::testing
