// An engine test with a fresh application folder per test: a temporary data folder and a
// built-in resources folder that the test fills, the engine's own resources from the
// repository, and the resource cache emptied between tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/engine/Application.h"
#include "platform/engine/EngineFixture.h"
#include "platform/engine/resources/Resources.h"

namespace engine::testing {

class AppTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "zelk-engine-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        Application::Configure(Settings());
    }
    void TearDown() override {
        EngineTest::TearDown();
        (void)Resources::UnloadUnusedAssets();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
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
        return (std::filesystem::path(ZELK_TEST_DATA_DIR) / ".." / ".." / "resources" / "engine").lexically_normal();
    }

    /// Writes a file below the built-in resources folder.
    void WriteResource(const std::string& relative, std::string_view content) const {
        const auto file = root / "builtin" / "Resources" / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    std::filesystem::path root;
};

}  // namespace engine::testing
