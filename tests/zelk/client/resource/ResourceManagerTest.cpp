/*
 * Runs the resource manager against small files written before every test and checks how it picks
 * a loader, loads and instantiates assets, and opens scenes. Loading calls return tasks, which
 * AwaitFrames runs to their result, so each check sees finished work. Handle ownership is measured
 * with a loader that wraps the builtin one and counts releases. A missing asset, template or scene
 * is expected to come back as null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/TextAsset.h"
#include "platform/engine/scenes/Scene.h"
#include "support/ClientTest.h"
#include "support/Frames.h"
#include "zelk/client/resource/DefaultResourceLoader.h"
#include "zelk/client/resource/ResourceManager.h"

namespace zelk::client::resource {
namespace {

using zelk::test::AwaitFrames;

/// Records whether its handles were released, and when.
class CountingLoader : public DefaultResourceLoader {
public:
    using DefaultResourceLoader::LoadAssetAsync;

    // Wraps the builtin handle: Asset() is forwarded, while Release() only counts and leaves the
    // inner handle alone. The counter lives in the loader, so the loader must outlive its handles.
    struct Handle : IAssetHandle<engine::Asset> {
        Handle(AnyAssetHandle inner, int* released) : inner(std::move(inner)), released(released) {}
        std::shared_ptr<engine::Asset> Asset() const override { return inner->Asset(); }
        void Release() override { ++*released; }
        AnyAssetHandle inner;
        int* released;
    };

    // The path is taken by value because a coroutine keeps its parameters in its own frame; a
    // reference could dangle once the caller moves on while the load is suspended.
    async::Task<AnyAssetHandle> LoadAssetAsync(std::string path, engine::AssetKind kind) override {
        AnyAssetHandle inner = co_await DefaultResourceLoader::LoadAssetAsync(std::move(path), kind);
        co_return std::make_shared<Handle>(std::move(inner), &released);
    }
    int released = 0;
};

class ResourceManagerTest : public test::ClientTest {
protected:
    // The base set-up comes first. Files are written with an extension but asked for without it:
    // "Config/Tips.txt" is loaded as "Config/Tips".
    void SetUp() override {
        ClientTest::SetUp();
        WriteResource("Config/Tips.txt", "hello");
        WriteResource("Prefab/Box.template", R"({"name": "Box", "children": [{"name": "Lid"}]})");
        WriteResource("Scenes/Extra.scene", R"({"name": "Extra", "objects": [{"name": "Thing"}]})");
    }
};

TEST_F(ResourceManagerTest, DefaultsToTheBuiltinLoader) {
    auto* manager = Engine::CreateModule<ResourceManager>();
    EXPECT_NE(dynamic_cast<DefaultResourceLoader*>(&manager->Loader()), nullptr);
    EXPECT_TRUE(manager->IsAssetExist("Config/Tips"));
    // The builtin loader finds the asset whatever package name is given.
    EXPECT_TRUE(manager->IsAssetExist("any package", "Config/Tips"));
    EXPECT_FALSE(manager->IsAssetExist("Config/Missing"));

    auto text = AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("Config/Tips"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "hello");
    // Counted before and after, since the test claims only that a missing asset adds no error, not
    // that the log is empty.
    const size_t errorsBefore = LogsOfType(engine::LogType::Error).size();
    EXPECT_EQ(AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("Config/Missing")), nullptr);
    EXPECT_EQ(LogsOfType(engine::LogType::Error).size(), errorsBefore);
    // Of another kind than asked: no asset.
    EXPECT_EQ(AwaitFrames(manager->LoadAssetAsync<engine::ObjectTemplate>("Config/Tips")), nullptr);
}

TEST_F(ResourceManagerTest, NullLoaderInTheParameterBecomesTheBuiltinOne) {
    auto* manager = Engine::CreateModule<ResourceManager>(ResourceManager::CreateParam{nullptr});
    EXPECT_NE(dynamic_cast<DefaultResourceLoader*>(&manager->Loader()), nullptr);
}

TEST_F(ResourceManagerTest, LoadAssetReleasesItsHandleWithHandleLeavesItToTheCaller) {
    auto loader = std::make_shared<CountingLoader>();
    auto* manager = Engine::CreateModule<ResourceManager>(ResourceManager::CreateParam{loader});

    EXPECT_NE(AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("Config/Tips")), nullptr);
    // The manager released the handle itself, and the asset it returned is still usable.
    EXPECT_EQ(loader->released, 1);

    auto handle = AwaitFrames(manager->LoadAssetAsyncWithHandle<engine::TextAsset>("Config/Tips"));
    ASSERT_NE(handle->Asset(), nullptr);
    // Still 1: loading with a handle released nothing, so the count reaches 2 only through the
    // caller's own Release().
    EXPECT_EQ(loader->released, 1);
    handle->Release();
    EXPECT_EQ(loader->released, 2);
}

TEST_F(ResourceManagerTest, InstantiateCopiesTheTemplateIntoTheActiveScene) {
    auto* manager = Engine::CreateModule<ResourceManager>();
    engine::GameObject* box = AwaitFrames(manager->InstantiateAsync("Prefab/Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Name(), "Box");
    EXPECT_NE(box->FindChild("Lid"), nullptr);
    EXPECT_EQ(box->GetScene(), engine::SceneManager::ActiveScene());
    EXPECT_EQ(AwaitFrames(manager->InstantiateAsync("Prefab/Missing")), nullptr);
}

TEST_F(ResourceManagerTest, AdditiveSceneStaysInactiveUnknownSceneIsNull) {
    auto* manager = Engine::CreateModule<ResourceManager>();
    engine::Scene* before = engine::SceneManager::ActiveScene();

    // The last argument is false, so the scene is loaded but the previous one stays active until
    // Active() is called on the handle.
    auto handle =
        AwaitFrames(manager->LoadSceneAsync("Scenes/Extra", engine::LoadSceneMode::Additive, false));
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->IsMainScene());
    EXPECT_EQ(engine::SceneManager::ActiveScene(), before);
    engine::Scene* extra = engine::SceneManager::GetSceneByName("Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->IsLoaded());

    EXPECT_TRUE(handle->Active());
    EXPECT_EQ(engine::SceneManager::ActiveScene(), extra);
    // The scene being unloaded is the active one here. Afterwards its name no longer resolves, so
    // the extra pointer must not be used again.
    EXPECT_TRUE(AwaitFrames(handle->UnloadAsync()));
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Extra"), nullptr);
    EXPECT_FALSE(AwaitFrames(handle->UnloadAsync()));  // already gone

    EXPECT_EQ(AwaitFrames(manager->LoadSceneAsync("Scenes/Unknown", engine::LoadSceneMode::Additive, true)),
              nullptr);
}

TEST_F(ResourceManagerTest, SceneLoadedToBeActiveBecomesTheActiveScene) {
    auto* manager = Engine::CreateModule<ResourceManager>();
    auto handle = AwaitFrames(manager->LoadSceneAsync("Scenes/Extra", engine::LoadSceneMode::Additive, true));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(engine::SceneManager::ActiveScene()->Name(), "Extra");
}

}  // namespace
}  // namespace zelk::client::resource
