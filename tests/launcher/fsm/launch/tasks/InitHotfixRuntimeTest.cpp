#include "launcher/fsm/launch/tasks/InitHotfixRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Journal.h"
#include "support/AssemblyAssets.h"
#include "support/ClientTest.h"
#include "support/LogCapture.h"
#include "zelk/client/resource/ResourceManager.h"

namespace {

using zelk::client::Engine;
using zelk::client::resource::ResourceManager;

class InitHotfixRuntimeTaskTest : public zelk::client::test::ClientTest {};

TEST_F(InitHotfixRuntimeTaskTest, LoadsTheTwelveModulesInTheirOrderAfterTheTwelveDescriptors) {
    zelk::core::test::LogCapture log;
    zelk::client::test::SetHotfixBuildSettings();
    auto loader = std::make_shared<zelk::client::test::AssemblyLoader>();
    Engine::CreateModule<ResourceManager>(ResourceManager::CreateParam{loader});

    EXPECT_EQ(InitHotfixRuntime::HotfixAssemblyNames,
              (std::vector<std::string>{"Zelk.Client.dll", "Zelk.Client.SDK.dll", "Hotfix.dll"}));
    ASSERT_EQ(InitHotfixRuntime::AOTMetaAssemblyNames.size(), 12u);
    std::vector<std::string> expected;  // module names: the file names without ".dll"
    for (const auto& file : InitHotfixRuntime::HotfixAssemblyNames)
        expected.push_back(file.substr(0, file.size() - 4));
    for (const auto& file : InitHotfixRuntime::SdkAssemblyNames())
        expected.push_back(file.substr(0, file.size() - 4));
    ASSERT_EQ(expected.size(), 12u);
    for (const auto& name : expected)
        loader->Add(name + ".dll", zelk::client::test::StoredHotfixModule(name, name + ".dll"));
    for (const auto& name : InitHotfixRuntime::AOTMetaAssemblyNames) {
        loader->Add(name, zelk::client::test::MetadataDescriptorBytes(name));
    }
    testjournal::Clear();

    InitHotfixRuntime task;
    EXPECT_EQ(task.Order(), 50);
    auto run = task.Run();
    EXPECT_EQ(loader->Pending().size(), 24u);
    loader->CompleteAllReversed();
    ASSERT_TRUE(run.IsCompleted());
    EXPECT_TRUE(run.Get());

    EXPECT_EQ(InitHotfixRuntime::HotfixAssemblyNames.size(), 12u);
    EXPECT_EQ(InitHotfixRuntime::HotfixAssemblyNames[3], "Zelk.Client.SDK.Facebook.dll");
    EXPECT_EQ(InitHotfixRuntime::HotfixAssemblyNames[11], "Zelk.Client.SDK.TikTok.dll");
    EXPECT_EQ(testjournal::Entries(), expected);
    for (const auto& name : InitHotfixRuntime::AOTMetaAssemblyNames) {
        EXPECT_TRUE(log.Contains(zelk::core::ELogLevel::Info,
                                 "LoadMetadataForAOTAssembly: " + name + ". mode: Superset ret: Ok"))
            << name;
    }
    EXPECT_TRUE(log.Contains(zelk::core::ELogLevel::Info, "hot-update code runtime started in "));
}

}  // namespace
