// The bundle resource loader under the resource manager: the asset root, handle release
// and bundle unloading, suspended scenes, and the package that UnloadUnusedAssets targets.
#include <gtest/gtest.h>

#include "AssetBundleFixture.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/TextAsset.h"
#include "platform/engine/resources/Texture.h"
#include "platform/engine/scenes/Scene.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/plugins/assetbundle/BundleResourceLoader.h"

namespace zelk::client::plugins::assetbundle::test {
namespace {

using resource::ResourceManager;

// Each test starts with a ResourceManager over a BundleResourceLoader and no package of its own.
// Packages are created afterwards in the test body, so the loader has to find them when it is
// called, not when it is constructed.
class LoaderTest : public AssetBundleTest {
protected:
    void SetUp() override {
        AssetBundleTest::SetUp();
        manager = Engine::CreateModule<ResourceManager>(
            std::any(ResourceManager::CreateParam(std::make_shared<BundleResourceLoader>())));
    }

    /// A package built into the application (offline mode), made the default when asked.
    std::shared_ptr<assetpkg::ResourcePackage> Builtin(const std::string& name,
                                                       const std::map<std::string, std::string>& files,
                                                       bool isDefault) {
        // Content has one folder per package, because a test may build two packages and the files
        // of one must not be packed into the other. The output and built-in roots are shared
        // between them.
        const auto content = root / ("content-" + name);
        zelk::test::WriteContent(content, files);
        assetpkg::PackOptions o;
        o.ContentRoot = content;
        o.OutputRoot = root / "www";
        o.PackageName = name;
        o.Version = "v1";
        o.PrivateKey = key.privateKey;
        // Packing encrypts, so the initialization below has to supply a decryption service, and
        // the public key it gets is the other half of the pair used here.
        o.Encrypt = true;
        o.BuildinRoot = root / "builtin";
        // The list file carries the package name too, so a second package does not overwrite the
        // list of the first.
        o.BuildinListFile = root / ("list-" + name);
        assetpkg::PackPackage(o);
        auto package = assetpkg::AssetSystem::CreatePackage(name);
        if (isDefault)
            assetpkg::AssetSystem::SetDefaultPackage(package);
        assetpkg::InitializeParameters p;
        p.PlayMode = assetpkg::EPlayMode::OfflinePlayMode;
        // Reading starts one level below the folder given to the packer: BuildinRoot is
        // root/builtin when packing and root/builtin/Packages here.
        p.BuildinRoot = root / "builtin" / "Packages";
        p.PublicKeys = {key.publicKey};
        p.DecryptionServices = std::make_shared<DefaultDecryptionService>();
        const auto r = zelk::test::AwaitFrames(package->InitializeAsync(p));
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the package.
        EXPECT_TRUE(r.Succeeded()) << r.Error;
        return package;
    }

    // Set in SetUp from what the Engine created; the fixture does not own or delete it.
    ResourceManager* manager = nullptr;
};

// One file of each kind the tests load: text, object template and scene. The tests address them
// without the extension, so UI/Login.txt is asked for as UI/Login.
const std::map<std::string, std::string> kFiles{
    {"UI/Login.txt", "login"},
    {"Prefab/Entry.template", R"({"name": "Entry", "children": [{"name": "Child"}]})"},
    {"Scenes/Level.scene", R"({"name": "Level", "objects": [{"name": "Thing"}]})"}};

TEST_F(LoaderTest, PathsAreBelowTheAssetRootAndExistenceLoadsNothing) {
    auto package = Builtin("DefaultPackage", kFiles, true);
    EXPECT_TRUE(manager->IsAssetExist("UI/Login"));
    EXPECT_TRUE(manager->IsAssetExist("DefaultPackage", "UI/Login"));
    EXPECT_FALSE(manager->IsAssetExist("Assets/GameRes/UI/Login"));  // the loader adds the root itself
    EXPECT_FALSE(manager->IsAssetExist("UI/Missing"));
    // An unknown package name is answered with false like a missing asset, not with an exception.
    EXPECT_FALSE(manager->IsAssetExist("NoSuchPackage", "UI/Login"));
    // After five existence queries the count is still zero, so they are answered without opening a
    // bundle.
    EXPECT_EQ(package->LoadedBundleCount(), 0u);

    auto text = zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("UI/Login"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "login");
    EXPECT_EQ(zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("UI/Missing")), nullptr);
    EXPECT_EQ(zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::ObjectTemplate>("UI/Login")),
              nullptr);  // another kind
    engine::GameObject* entry = zelk::test::AwaitFrames(manager->InstantiateAsync("Prefab/Entry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Name(), "Entry");
    // The two failed loads above, one of a missing path and one of the wrong kind, must not leave
    // an error in the log either.
    EXPECT_TRUE(LogsOfType(engine::LogType::Error).empty());
}

TEST_F(LoaderTest, LoadAssetAsyncReleasesAtOnceWithHandleKeepsTheBundleOpen) {
    auto package = Builtin("DefaultPackage", kFiles, true);
    ASSERT_NE(zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("UI/Login")), nullptr);
    // The load has already given up its handle, yet the bundle stays open: releasing only makes it
    // unloadable, and UnloadUnusedAssets below does the closing, taking the count from 1 to 0.
    EXPECT_EQ(package->LoadedBundleCount(), 1u);
    manager->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 0u);

    auto handle = zelk::test::AwaitFrames(manager->LoadAssetAsyncWithHandle<engine::TextAsset>("UI/Login"));
    ASSERT_NE(handle->Asset(), nullptr);
    manager->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 1u);  // held by the caller's handle
    // Release alone is not expected to close the bundle, so the count is checked only after the
    // next unload pass.
    handle->Release();
    manager->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 0u);
    EXPECT_EQ(handle->Asset()->Text(), "login");  // the asset itself stays usable
}

TEST_F(LoaderTest, ASuspendedSceneStaysInactiveUntilActive) {
    Builtin("DefaultPackage", kFiles, true);
    engine::Scene* before = engine::SceneManager::ActiveScene();
    // The last argument selects activation on load. With false the await ends once the scene is
    // loaded but not yet active.
    auto handle = zelk::test::AwaitFrames(
        manager->LoadSceneAsync("Scenes/Level", engine::LoadSceneMode::Additive, false));
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->IsMainScene());
    // Thirty frames of 0.016 s are about half a second of game time, in which a scene that
    // activated by itself would show up in the check that follows.
    for (int i = 0; i < 30; ++i)
        engine::FrameLoop::Step(0.016f);
    EXPECT_EQ(engine::SceneManager::ActiveScene(), before);
    // A suspended scene can already be found by name, although it is not the active one.
    engine::Scene* level = engine::SceneManager::GetSceneByName("Level");
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(handle->Active());
    // Active only accepts the request; the switch itself may take some frames, here at most 5.
    EXPECT_TRUE(RunFramesUntil([&] { return engine::SceneManager::ActiveScene() == level; }, 5));
    // The additive Level goes away before a scene of the same name is loaded below, so the final
    // name check cannot be met by the old one.
    EXPECT_TRUE(zelk::test::AwaitFrames(handle->UnloadAsync()));

    EXPECT_EQ(zelk::test::AwaitFrames(
                  manager->LoadSceneAsync("Scenes/Missing", engine::LoadSceneMode::Additive, true)),
              nullptr);
    auto active =
        zelk::test::AwaitFrames(manager->LoadSceneAsync("Scenes/Level", engine::LoadSceneMode::Single, true));
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->IsMainScene());
    // No extra frames are stepped here: with activation on, the scene must be active by the time
    // the await returns. Single mode also makes it the main scene, unlike the additive load above.
    EXPECT_EQ(engine::SceneManager::ActiveScene()->Name(), "Level");
}

TEST_F(LoaderTest, UnloadUnusedAssetsWithoutANameTargetsDefaultPackage) {
    // The package called DefaultPackage is deliberately not the system's default, so the two
    // meanings of "default" can be told apart.
    auto named = Builtin("DefaultPackage", kFiles, false);
    auto other = Builtin("Other", {{"UI/Other.txt", "other"}}, true);  // the system's default package
    ASSERT_NE(
        zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("DefaultPackage", "UI/Login")),
        nullptr);
    ASSERT_NE(zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("UI/Other")),
              nullptr);  // from "Other"
    EXPECT_EQ(named->LoadedBundleCount(), 1u);
    EXPECT_EQ(other->LoadedBundleCount(), 1u);
    // Loading without a package name went to the system's default, Other, but unloading without
    // one goes to the package named DefaultPackage. The counts therefore go from 1 and 1 to 0 and
    // 1.
    manager->UnloadUnusedAssets();
    EXPECT_EQ(named->LoadedBundleCount(), 0u);
    EXPECT_EQ(other->LoadedBundleCount(), 1u);
    manager->UnloadUnusedAssets("Other");
    EXPECT_EQ(other->LoadedBundleCount(), 0u);
}

// Textures read from a bundle stay in memory: no copy of the image is written to the data
// folder (copies used to pile up there for every version, never removed).
TEST_F(LoaderTest, ATextureFromABundleLeavesNoCopyInTheDataFolder) {
    // PNG stores its integers with the highest byte first. The casts keep the low eight bits of
    // each shift, so 16 becomes the bytes 0, 0, 0, 16.
    const auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Only the start of a PNG, up to the header fields, which is enough for the size to be read.
    // The header length 13 is 4 bytes of width, 4 of height and the 5 that follow. Those 5 need
    // their explicit length, since the zero bytes would otherwise end the string early.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(16) + be32(8) +
                            std::string("\x08\x06\x00\x00\x00", 5);
    Builtin("DefaultPackage", {{"UI/Icon.png", png}}, true);
    auto texture = zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::Texture>("UI/Icon"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 16);
    EXPECT_EQ(texture->Height(), 8);
    // Compares the whole file content, so the texture must carry the bytes as packed and not a
    // re-encoded image.
    EXPECT_EQ(std::string(texture->Bytes().begin(), texture->Bytes().end()), png);
    EXPECT_FALSE(std::filesystem::exists(DataPath() / "Packages" / "_images"));
}

// A package whose initialization failed (offline, nothing built in): loads through the
// loader yield a handle without an asset and a scene load yields null, as any failed load.
TEST_F(LoaderTest, LoadsFromAPackageWhoseInitializationFailedGiveNoAsset) {
    auto package = assetpkg::AssetSystem::CreatePackage("DefaultPackage");
    // Made the default before initialization, so that the loads below, which name no package,
    // reach this failed one.
    assetpkg::AssetSystem::SetDefaultPackage(package);
    assetpkg::InitializeParameters p;
    p.PlayMode = assetpkg::EPlayMode::OfflinePlayMode;
    p.BuildinRoot = root / "nothing-built-in";
    ASSERT_FALSE(zelk::test::AwaitFrames(package->InitializeAsync(p)).Succeeded());
    // The loader is called directly as well, because the manager returns the asset itself and
    // would hide the difference between a null handle and a handle without an asset.
    BundleResourceLoader loader;
    auto handle = zelk::test::AwaitFrames(loader.LoadAssetAsync<engine::TextAsset>("UI/Login"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Asset(), nullptr);
    EXPECT_EQ(zelk::test::AwaitFrames(manager->LoadAssetAsync<engine::TextAsset>("UI/Login")), nullptr);
    EXPECT_EQ(
        zelk::test::AwaitFrames(loader.LoadSceneAsync("Scenes/Level", engine::LoadSceneMode::Single, true)),
        nullptr);
}

}  // namespace
}  // namespace zelk::client::plugins::assetbundle::test
