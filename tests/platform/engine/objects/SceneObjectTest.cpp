/*
 * Checks the life of objects and components in a scene: when callbacks run, what destroying,
 * unloading and shutting down reach, and how parenting and activation affect children. Probe
 * components write their callbacks into one journal owned by the fixture, so the order of its
 * entries is what many tests compare. Destruction has two stages the tests rely on:
 * Object::Destroy runs OnDestroy and marks the objects at once, while taking them out of their
 * lists and freeing them waits for the end of the frame, which FrameLoop::Step brings about.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/scenes/Scene.h"

namespace engine {
namespace {

using testing::EngineTest;

// Records every lifecycle call into a shared journal as "<tag>.<Call>".
class Probe : public Component {
public:
    // The journal is not owned. As a fixture member it is still there when the components are
    // destroyed during a test or its tear-down.
    Probe(std::vector<std::string>* journal, std::string tag) : _journal(journal), _tag(std::move(tag)) {}
    void Awake() override { Note("Awake"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        // Called after the note, so "Update" is in the journal even when the action throws.
        if (onUpdate)
            onUpdate();
    }
    void OnDestroy() override { Note("OnDestroy"); }
    std::function<void()> onUpdate;

private:
    void Note(const char* what) { _journal->push_back(_tag + "." + what); }
    std::vector<std::string>* _journal;
    std::string _tag;
};

class SceneObjects : public EngineTest {
protected:
    std::vector<std::string> journal;
};

TEST_F(SceneObjects, LifecycleRunsAwakeAtAddStartBeforeFirstUpdateThenUpdates) {
    auto* obj = GameObject::Create("A");
    obj->AddComponent<Probe>(&journal, "a");
    // No frame has run yet: Awake is called inside AddComponent.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake"}));
    FrameLoop::Step(0.016f);
    FrameLoop::Step(0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.Start", "a.Update", "a.Update"}));
}

TEST_F(SceneObjects, DestroyRunsChildrenAndComponentsFirstAndFreesAtFrameEnd) {
    auto* parent = GameObject::Create("P");
    parent->AddComponent<Probe>(&journal, "p");
    auto* child = GameObject::Create("C");
    child->AddComponent<Probe>(&journal, "c");
    child->SetParent(parent, false);
    // Drops the two Awake entries, so only the destruction is compared.
    journal.clear();
    Weak<GameObject> keepChild(child);

    Object::Destroy(parent);
    EXPECT_EQ(journal, (std::vector<std::string>{"c.OnDestroy", "p.OnDestroy"}));
    // The weak reference is empty as soon as the object is destroyed, although its memory is not
    // freed until the frame ends.
    EXPECT_FALSE(keepChild);
    EXPECT_EQ(GameObject::Find("P"), nullptr);
    EXPECT_EQ(SceneManager::ActiveScene()->RootCount(), 1u) << "taken out at frame end";
    Object::Destroy(parent);  // a second destroy is harmless
    FrameLoop::Step(0.016f);  // frees; LeakSanitizer and ASan watch the memory
    EXPECT_EQ(SceneManager::ActiveScene()->RootCount(), 0u);
    EXPECT_EQ(journal.size(), 2u);
}

// A component whose OnDestroy runs an action; the object it sits on is destroyed directly.
class OnDestroyAction : public Component {
public:
    // The action may destroy other objects, including those that hold this one, while this
    // object's own destruction is still under way.
    explicit OnDestroyAction(std::function<void()> action) : _action(std::move(action)) {}
    void OnDestroy() override { _action(); }

private:
    std::function<void()> _action;
};

TEST_F(SceneObjects, OnDestroyThatTearsDownWhatHoldsItsObjectEnds) {
    // Each tear-down reaches the object that is already being destroyed again.
    const std::vector<std::pair<const char*, std::function<void(GameObject * parent)>>> cases = {
        {"destroy the parent", [](GameObject* parent) { Object::Destroy(parent); }},
        {"unload the scene", [](GameObject* parent) { SceneManager::UnloadScene(parent->GetScene()); }},
        {"destroy all", [](GameObject*) { SceneManager::DestroyAll(); }},
    };
    for (const auto& [name, tearDown] : cases) {
        SCOPED_TRACE(name);
        auto* parent = GameObject::Create("P");
        parent->AddComponent<Probe>(&journal, "p");
        auto* first = GameObject::Create("C1");
        first->SetParent(parent, false);
        // The second child comes after the one destroyed directly, so tearing down the parent has
        // to get past a child already being destroyed to reach it.
        auto* second = GameObject::Create("C2");
        second->SetParent(parent, false);
        second->AddComponent<Probe>(&journal, "c2");
        // Holding tearDown by reference is sound because OnDestroy runs inside the Destroy call
        // below, within the same turn of the loop.
        first->AddComponent<OnDestroyAction>([parent, &tearDown] { tearDown(parent); });
        journal.clear();

        Object::Destroy(first);  // spun for ever on C1 before
        // The pointers may still be read here, since the objects are not freed before the Step
        // below.
        EXPECT_TRUE(first->IsDestroyed());
        EXPECT_TRUE(second->IsDestroyed());
        EXPECT_TRUE(parent->IsDestroyed());
        // The first child has no Probe and leaves no entry. One entry each for c2 and p shows that
        // neither was destroyed twice.
        EXPECT_EQ(journal, (std::vector<std::string>{"c2.OnDestroy", "p.OnDestroy"}));
        FrameLoop::Step(0.016f);
        // The tear-downs may have removed the scene itself, so the next case starts from a reset
        // loop.
        FrameLoop::Reset();
    }
}

TEST_F(SceneObjects, WalkDestroyingEachChildVisitsEveryChild) {
    auto* parent = GameObject::Create("P");
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        auto* child = GameObject::Create(name);
        child->SetParent(parent, false);
        child->AddComponent<Probe>(&journal, name);
    }
    std::vector<std::string> visited;
    // Destroyed children keep their places until the frame ends, so the index stays right. If they
    // left the list at once, destroying A would move C to index 1, and the walk would see only A,
    // C and E.
    for (std::size_t i = 0; i < parent->ChildCount(); ++i) {
        visited.push_back(parent->GetChild(i)->Name());
        Object::Destroy(parent->GetChild(i));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(journal.size(), 10u) << "five Awake, five OnDestroy";
    EXPECT_EQ(parent->FindChild("C"), nullptr) << "destroyed children are not found";
    FrameLoop::Step(0.016f);
    EXPECT_EQ(parent->ChildCount(), 0u);

    // Roots of an unloading scene the same way, and a walk over a snapshot of them.
    Scene* scene = SceneManager::ActiveScene();
    for (const char* name : {"R1", "R2", "R3"})
        GameObject::Create(name);
    // A copy of the list taken before the walk. It also holds P, which is still a root beside R1,
    // R2 and R3.
    const auto roots = scene->GetRootGameObjects();
    for (std::size_t i = 0; i < scene->RootCount(); ++i)
        Object::Destroy(scene->GetRootGameObjects()[i]);
    // The names of destroyed roots can still be read because no frame has ended since.
    for (GameObject* root : roots)
        EXPECT_TRUE(root->IsDestroyed()) << root->Name();
    FrameLoop::Step(0.016f);
    EXPECT_EQ(scene->RootCount(), 0u);
}

TEST_F(SceneObjects, ComponentAddedDuringUpdateStartsNextFrame) {
    auto* obj = GameObject::Create("A");
    auto* first = obj->AddComponent<Probe>(&journal, "a");
    first->onUpdate = [&] {
        // The guard keeps later updates from adding more: once b is there, the count is 2.
        if (obj->GetComponents<Probe>().size() == 1)
            obj->AddComponent<Probe>(&journal, "b");
    };
    FrameLoop::Step(0.016f);
    // The new component gets its Awake at once but neither Start nor Update in the frame that
    // added it.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.Start", "a.Update", "b.Awake"}));
    FrameLoop::Step(0.016f);
    EXPECT_EQ(journal.back(), "b.Update");
}

TEST_F(SceneObjects, InactiveObjectsNeitherAwakeNorUpdateUntilActivated) {
    auto* parent = GameObject::Create("P");
    parent->SetActive(false);
    auto* child = GameObject::Create("C");
    // The child is not switched off itself; it counts as inactive because its parent is.
    child->SetParent(parent);
    child->AddComponent<Probe>(&journal, "c");
    FrameLoop::Step(0.016f);
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_EQ(GameObject::Find("C"), nullptr) << "inactive objects are not found";
    parent->SetActive(true);
    // Activating the parent runs the Awake that was held back, without waiting for a frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"c.Awake"}));
    FrameLoop::Step(0.016f);
    EXPECT_EQ(journal.back(), "c.Update");
}

TEST_F(SceneObjects, ThrowingCallbackIsLoggedAndTheFrameGoesOn) {
    auto* obj = GameObject::Create("A");
    auto* bad = obj->AddComponent<Probe>(&journal, "bad");
    bad->onUpdate = [] { throw std::runtime_error("update failed"); };
    // Added after the failing component, so its Update comes later in the same frame and shows
    // that the loop went on.
    obj->AddComponent<Probe>(&journal, "good");
    FrameLoop::Step(0.016f);
    EXPECT_EQ(journal.back(), "good.Update");
    const auto errors = LogsOfType(LogType::Exception);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].condition.find("update failed"), std::string::npos);
}

TEST_F(SceneObjects, KeptObjectsSurviveUnloadOthersAreDestroyed) {
    Scene* first = SceneManager::ActiveScene();
    auto* kept = GameObject::Create("Kept");
    auto* keptChild = GameObject::Create("KeptChild");
    keptChild->SetParent(kept);
    SceneManager::DontDestroyOnLoad(keptChild);  // applies to its root
    auto* gone = GameObject::Create("Gone");
    gone->AddComponent<Probe>(&journal, "gone");

    Scene* second = SceneManager::CreateScene("Second");
    // The second scene is made active first, so an active scene remains once the first is
    // unloaded.
    ASSERT_TRUE(SceneManager::SetActiveScene(second));
    ASSERT_TRUE(SceneManager::UnloadScene(first));
    EXPECT_EQ(journal.back(), "gone.OnDestroy");
    EXPECT_EQ(kept->GetScene(), SceneManager::DontDestroyOnLoadScene());
    // The path lookup goes from root to child and finds the pair intact in the scene it was moved
    // to.
    EXPECT_EQ(GameObject::Find("Kept/KeptChild"), keptChild);
    EXPECT_EQ(SceneManager::ActiveScene(), second);
    // The scene for kept objects refuses to be unloaded; only a shutdown empties it.
    EXPECT_FALSE(SceneManager::UnloadScene(SceneManager::DontDestroyOnLoadScene()));
}

TEST_F(SceneObjects, ParentingKeepsOrLeavesWorldPosition) {
    auto* parent = GameObject::Create("P");
    parent->SetLocalPosition({10, 0, 0});
    auto* a = GameObject::Create("A");
    a->SetLocalPosition({1, 2, 3});
    // With true the world position stays, so the local one must turn into (1 - 10, 2, 3) = (-9, 2,
    // 3).
    a->SetParent(parent, true);
    EXPECT_EQ(a->Position(), (Vector3{1, 2, 3}));
    auto* b = GameObject::Create("B");
    b->SetLocalPosition({1, 2, 3});
    b->SetParent(parent, false);
    EXPECT_EQ(b->LocalPosition(), (Vector3{1, 2, 3}));
    // With false the local position stays and the parent's is added: 10 + 1 = 11 on the first
    // axis.
    EXPECT_EQ(b->Position(), (Vector3{11, 2, 3}));
    EXPECT_EQ(parent->ChildCount(), 2u);
    EXPECT_EQ(b->SiblingIndex(), 1u);
    // The new parent is a child of the object being moved. Accepting it would make a loop that
    // walks up or down the hierarchy could never leave.
    parent->SetParent(b);  // a cycle is refused
    EXPECT_EQ(parent->Parent(), nullptr);
}

TEST_F(SceneObjects, RegistryCreatesComponentsByName) {
    ComponentRegistry::Register("Probe", [this] { return std::make_unique<Probe>(&journal, "reg"); });
    auto* obj = GameObject::Create("A");
    EXPECT_NE(obj->AddComponent(ComponentRegistry::Create("Probe")), nullptr);
    // An unknown name has to end in a null component, with no exception and no Awake.
    EXPECT_EQ(obj->AddComponent(ComponentRegistry::Create("Unknown")), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"reg.Awake"}));
    // The registered factory holds a pointer to this fixture, so it must not stay in the registry
    // after the test.
    EXPECT_TRUE(ComponentRegistry::Unregister("Probe"));
}

TEST_F(SceneObjects, ShutdownDestroysEverythingIncludingKeptObjects) {
    auto* kept = GameObject::Create("Kept");
    kept->AddComponent<Probe>(&journal, "kept");
    SceneManager::DontDestroyOnLoad(kept);
    GameObject::Create("Plain")->AddComponent<Probe>(&journal, "plain");
    FrameLoop::Shutdown();
    // Searched for rather than compared by position, because the order in which the two scenes are
    // emptied is left open.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "kept.OnDestroy"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "plain.OnDestroy"), journal.end());

    // Also when the kept scene is the only one left.
    auto* alone = GameObject::Create("Alone");
    // Created after a Shutdown, so this also relies on the engine being usable again afterwards.
    alone->AddComponent<Probe>(&journal, "alone");
    SceneManager::DontDestroyOnLoad(alone);
    ASSERT_TRUE(SceneManager::UnloadScene(SceneManager::ActiveScene()));
    FrameLoop::Shutdown();
    EXPECT_EQ(journal.back(), "alone.OnDestroy");
}

}  // namespace
}  // namespace engine
