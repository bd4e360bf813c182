/*
 * Drives scene loads and unloads one frame at a time: a test starts an operation, steps the frame
 * loop, and looks at the operation's progress, the list of scenes and the objects that can be
 * found. Marker components named in the scene files write their Awake and OnDestroy calls to one
 * shared journal, which shows the order of events across objects and scenes. The fixture registers
 * Marker before a test loads anything, because the files refer to it by that string.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "async/Task.h"
#include "platform/engine/AppFixture.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/engine/resources/SceneDocument.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/scenes/SceneOperation.h"

namespace engine {
namespace {

// Shared by all markers and all tests here, so SetUp empties it; a test that creates markers of
// its own clears it again before the part it measures.
std::vector<std::string> journal;

class Marker : public Component {
public:
    // Turns { "ref": "Camera" } into the object of that name. In the Launch scene Canvas comes
    // before Camera, so the reference has to reach an object listed later in the file.
    void Deserialize(const ComponentFields& f) override { partner = f.GetObject("partner"); }
    void Awake() override { journal.push_back("Awake " + ObjectName()); }
    void OnDestroy() override { journal.push_back("OnDestroy " + ObjectName()); }
    GameObject* partner = nullptr;
};

class SceneLoadTest : public testing::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        journal.clear();
        ComponentRegistry::Register<Marker>("Marker");
        WriteResource("Scenes/Launch.scene", R"({ "name": "Launch", "objects": [
            { "name": "Canvas", "components": [ { "type": "Marker", "partner": { "ref": "Camera" } } ],
              "children": [ { "name": "Bar" } ] },
            { "name": "Camera", "components": [ { "type": "Marker" } ] } ] })");
        // Has no "name" on purpose: the additive test checks that the scene is then named after
        // its file.
        WriteResource("Scenes/Extra.scene",
                      R"({ "objects": [ { "name": "Extra", "components": [ { "type": "Marker" } ] } ] })");
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the registration goes first, the engine underneath
        // it last. Each test registers the type anew.
        ComponentRegistry::Unregister("Marker");
        AppTest::TearDown();
    }

    // Steps frames until the operation is done (at most `limit`); returns the frames run.
    static int RunUntilDone(const SceneOperation& op, int limit = 10) {
        int frames = 0;
        // An operation that is already done gives 0. A result equal to `limit` may mean that it
        // never finished, so callers check the operation or compare the count.
        while (!op.IsDone() && frames < limit) {
            FrameLoop::Step(0.016f);
            ++frames;
        }
        return frames;
    }
};

TEST_F(SceneLoadTest, SingleLoadReplacesTheScenesButKeepsObjectsMarkedToStay) {
    auto* old = GameObject::Create("Old");
    old->AddComponent<Marker>();
    auto* kept = GameObject::Create("Kept");
    SceneManager::DontDestroyOnLoad(kept);
    // Drops whatever adding the marker to Old has logged, so the journal below holds only what the
    // load causes.
    journal.clear();

    auto op = SceneManager::LoadSceneAsync("Scenes/Launch");
    ASSERT_NE(op, nullptr);
    Scene* scene = op->GetScene();
    EXPECT_EQ(SceneManager::Scenes().back(), scene);  // listed at once, still loading
    EXPECT_FALSE(scene->IsLoaded());
    // A scene becomes active only once it is loaded; being in the list is not enough.
    EXPECT_FALSE(SceneManager::SetActiveScene(scene));

    EXPECT_EQ(RunUntilDone(*op), 2);  // built in one frame, activated on the next
    EXPECT_FALSE(op->Failed());
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(SceneManager::ActiveScene(), scene);
    EXPECT_EQ(scene->Name(), "Launch");
    EXPECT_EQ(SceneManager::Scenes(), std::vector<Scene*>{scene});

    EXPECT_EQ(GameObject::Find("Old"), nullptr);
    EXPECT_EQ(GameObject::Find("Kept"), kept);
    // The old scene is destroyed before the new objects wake, and these wake in the order of the
    // file. Bar has no marker and Kept neither, so they leave no entry.
    EXPECT_EQ(journal, (std::vector<std::string>{"OnDestroy Old", "Awake Canvas", "Awake Camera"}));
    auto* canvas = GameObject::Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetComponent<Marker>()->partner, GameObject::Find("Camera"));
    EXPECT_NE(GameObject::Find("Canvas/Bar"), nullptr);
}

TEST_F(SceneLoadTest, AdditiveLoadAddsAnInactiveSceneAndCompletesItsTask) {
    Scene* first = SceneManager::ActiveScene();
    auto op = SceneManager::LoadSceneAsync("Scenes/Extra", LoadSceneMode::Additive);
    ASSERT_NE(op, nullptr);
    async::Task<bool> done = op->Completion();
    bool called = false;
    // The callback reads IsDone() from inside the completion, which shows that the state is set
    // before callbacks run.
    op->OnCompleted([&](SceneOperation& o) { called = o.IsDone(); });

    RunUntilDone(*op);
    ASSERT_TRUE(done.IsCompleted());
    EXPECT_TRUE(done.Get());
    EXPECT_TRUE(called);
    // Unlike a single load, an additive one leaves the active scene as it was.
    EXPECT_EQ(SceneManager::ActiveScene(), first);
    EXPECT_EQ(SceneManager::Scenes().size(), 2u);
    EXPECT_EQ(op->GetScene()->Name(), "Extra");  // named after the file without a "name"
    EXPECT_NE(GameObject::Find("Extra"), nullptr);
}

TEST_F(SceneLoadTest, ASuspendedLoadWaitsAtNinetyPercentUntilAllowed) {
    auto op = SceneManager::LoadSceneAsync("Scenes/Launch", LoadSceneMode::Additive);
    // Has to come before the second frame, since a load of this size is built in the first and
    // activated in the next.
    op->SetAllowActivation(false);
    // Five frames are more than the two a free load takes, so only the flag can be holding it
    // back.
    for (int i = 0; i < 5; ++i)
        FrameLoop::Step(0.016f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->GetScene()->IsLoaded());
    EXPECT_EQ(GameObject::Find("Canvas"), nullptr);  // built but hidden
    // Awake belongs to activation, not to building: the objects exist by now, but no marker has
    // logged anything.
    EXPECT_TRUE(journal.empty());

    op->SetAllowActivation(true);
    // One frame is enough because only the activation is left.
    EXPECT_EQ(RunUntilDone(*op), 1);
    EXPECT_NE(GameObject::Find("Canvas"), nullptr);
}

TEST_F(SceneLoadTest, LargeScenesBuildOverSeveralFramesAtLowPriority) {
    std::string objects;
    for (int i = 0; i < 4; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "O)" + std::to_string(i) + "\"}";
    WriteResource("Scenes/Big.scene", R"({"objects": [)" + objects + "]}");
    Application::SetBackgroundLoadingPriority(LoadingPriority::Low);

    auto op = SceneManager::LoadSceneAsync("Scenes/Big", LoadSceneMode::Additive);
    std::vector<float> progress;
    // The second condition ends the loop after ten frames if the operation never finishes; the
    // comparison then fails instead of the test hanging.
    while (!op->IsDone() && progress.size() < 10) {
        FrameLoop::Step(0.016f);
        progress.push_back(op->Progress());
    }
    // At low priority one object is built per frame, and building makes up the first 0.9 of the
    // progress: 1/4 * 0.9 = 0.225, then 0.45, 0.675 and 0.9. The fifth frame activates the scene
    // and gives 1.0.
    EXPECT_THAT(progress, ::testing::Pointwise(::testing::FloatEq(), {0.225f, 0.45f, 0.675f, 0.9f, 1.0f}));
}

TEST_F(SceneLoadTest, UnknownOrMalformedScenesGiveNull) {
    WriteResource("Scenes/Broken.scene", "{ nope");
    EXPECT_EQ(SceneManager::LoadSceneAsync("Scenes/Nowhere"), nullptr);
    EXPECT_EQ(SceneManager::LoadSceneAsync("Scenes/Broken"), nullptr);
    // The typed null picks the overload that takes a document.
    EXPECT_EQ(SceneManager::LoadSceneAsync(std::shared_ptr<const SceneDocument>(), LoadSceneMode::Single),
              nullptr);
    EXPECT_TRUE(Logged(LogType::Error, "Scene \"Scenes/Nowhere\" cannot be loaded"));
    // A refused load leaves no half-made scene in the list, although an accepted one is listed at
    // once.
    EXPECT_EQ(SceneManager::Scenes().size(), 1u);
}

TEST_F(SceneLoadTest, DocumentsFromALoaderLoadTheSameWay) {
    // No resource file is involved. The text has no "name", so the scene takes the one given to
    // Parse.
    auto document = SceneDocument::Parse("Remote", R"({"objects": [{"name": "FromPackage"}]})");
    auto op = SceneManager::LoadSceneAsync(document, LoadSceneMode::Single);
    ASSERT_NE(op, nullptr);
    RunUntilDone(*op);
    EXPECT_EQ(SceneManager::ActiveScene()->Name(), "Remote");
    EXPECT_NE(GameObject::Find("FromPackage"), nullptr);
}

TEST_F(SceneLoadTest, UnloadCompletesOnTheNextFrameAndIsRefusedWhenItCannotRun) {
    auto load = SceneManager::LoadSceneAsync("Scenes/Extra", LoadSceneMode::Additive);
    EXPECT_EQ(SceneManager::UnloadSceneAsync(load->GetScene()), nullptr);  // still loading
    RunUntilDone(*load);
    Scene* extra = load->GetScene();

    auto unload = SceneManager::UnloadSceneAsync(extra);
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ(SceneManager::UnloadSceneAsync(extra), nullptr);  // already being unloaded
    EXPECT_EQ(SceneManager::UnloadSceneAsync(SceneManager::DontDestroyOnLoadScene()), nullptr);
    EXPECT_EQ(SceneManager::UnloadSceneAsync(nullptr), nullptr);
    EXPECT_FALSE(unload->IsDone());

    FrameLoop::Step(0.016f);
    EXPECT_TRUE(unload->IsDone());
    // Looked up by name because `extra` must not be used once the scene is gone.
    EXPECT_EQ(SceneManager::GetSceneByName("Extra"), nullptr);
    EXPECT_EQ(journal.back(), "OnDestroy Extra");
}

TEST_F(SceneLoadTest, ASceneUnloadedWhileLoadingFailsItsLoad) {
    auto op = SceneManager::LoadSceneAsync("Scenes/Extra", LoadSceneMode::Additive);
    // Holds the load open, so that it is still in progress when its scene is taken away below.
    op->SetAllowActivation(false);
    FrameLoop::Step(0.016f);
    SceneManager::UnloadScene(op->GetScene());
    // The operation learns of the loss on its next frame. It then counts as done and failed at
    // once, so IsDone() alone does not mean success.
    FrameLoop::Step(0.016f);
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Failed());
    // Asked for after the end, the task is already complete and carries false.
    auto done = op->Completion();
    EXPECT_FALSE(done.Get());
}

TEST_F(SceneLoadTest, ShutdownFailsLoadsInProgress) {
    auto op = SceneManager::LoadSceneAsync("Scenes/Extra");
    // No frame has run yet, so the load is stopped before anything was built. `op` is held by the
    // test and can still be asked how it ended.
    FrameLoop::Reset();
    EXPECT_TRUE(op->Failed());
}

}  // namespace
}  // namespace engine
