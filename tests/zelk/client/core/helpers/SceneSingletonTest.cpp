/*
 * Checks how long three kinds of singleton component live and where their objects sit: for the
 * whole run, until logout, or as long as a scene. Tests fetch instances through Instance(), then
 * unload a scene, log out or add a component by hand, and compare pointers and parents. The
 * captured engine log tells how often an instance was auto-created. Initialize() has to come first
 * where a parent under the engine's singleton objects is expected. The last test drives an Updater
 * directly through the frame loop.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/engine/objects/GameObject.h"
#include "platform/engine/scenes/Scene.h"
#include "support/ClientEngineTest.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/helpers/ComponentSingleton.h"
#include "zelk/client/core/helpers/GameComponentSingleton.h"
#include "zelk/client/core/helpers/SceneComponentSingleton.h"
#include "zelk/client/core/helpers/Updater.h"

namespace zelk::client::singletontest {

class Audio : public ComponentSingleton<Audio> {};
class Mailbox : public GameComponentSingleton<Mailbox> {};
class Hud : public SceneComponentSingleton<Hud> {};
class Radar : public SceneComponentSingleton<Radar> {};

// Counts its updates, so a test can tell a module that is still being driven from one that merely
// exists.
class Counter : public ModuleSingleton<Counter>, public IModule {
public:
    void OnCreate(const std::any&) override {}
    void OnUpdate() override { ++updates; }
    void OnDestroy() override {}
    int updates = 0;
};

class SceneSingletonTest : public test::ClientEngineTest {
protected:
    // Compares the whole log text, not a part of it, so an instance of another type cannot add to
    // the count.
    int AutoCreateLines(const std::string& line) const {
        int n = 0;
        for (const auto& c : Conditions(engine::LogType::Log))
            n += c == line ? 1 : 0;
        return n;
    }
};

TEST_F(SceneSingletonTest, ComponentSingletonIsCreatedOnceUnderTheSingletonObject) {
    Initialize();
    Audio* audio = Audio::Instance();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Audio::Instance(), audio);
    EXPECT_EQ(AutoCreateLines("zelk::client::singletontest::Audio auto created by ComponentSingleton"), 1);
    EXPECT_EQ(audio->GetGameObject()->Name(), "[Audio]");
    EXPECT_EQ(audio->GetGameObject()->Parent(), Engine::SingletonObject());

    // An object belonging to the active scene would go with it; the same pointer afterwards shows
    // that this singleton does not.
    engine::SceneManager::UnloadScene(engine::SceneManager::ActiveScene());
    Frame();
    EXPECT_EQ(Audio::Instance(), audio);
}

TEST_F(SceneSingletonTest, HandPlacedComponentBecomesTheInstanceAndReleaseForgetsIt) {
    Audio* early = Audio::Instance();  // before Initialize: stays at the scene root
    EXPECT_EQ(early->GetGameObject()->Parent(), nullptr);

    Initialize();
    // Adding a second Audio by hand takes over from `early`; its object also loses the name
    // "Placed" and moves under the singleton object.
    auto* placed = engine::GameObject::Create("Placed")->AddComponent<Audio>();
    EXPECT_EQ(Audio::Instance(), placed);
    EXPECT_EQ(placed->GetGameObject()->Name(), "[Audio]");
    EXPECT_EQ(placed->GetGameObject()->Parent(), Engine::SingletonObject());

    // Destroying the replaced one does not orphan the current one.
    engine::Object::Destroy(early->GetGameObject());
    EXPECT_EQ(Audio::Instance(), placed);

    // Release drops the reference but leaves the component alive, so the next Instance() has to
    // create another.
    Audio::Release();
    Audio* fresh = Audio::Instance();
    EXPECT_NE(fresh, placed);
    EXPECT_FALSE(placed->IsDestroyed());
    // The two lines stand for `early` and `fresh`; `placed` came from AddComponent and logs none.
    EXPECT_EQ(AutoCreateLines("zelk::client::singletontest::Audio auto created by ComponentSingleton"), 2);
}

TEST_F(SceneSingletonTest, GameComponentSingletonIsNewAfterLogoutAndModulesStay) {
    Initialize();
    Engine::CreateModule<Counter>();
    Mailbox* first = Mailbox::Instance();
    EXPECT_EQ(first->GetGameObject()->Parent(), Engine::GameSingletonObject());
    Audio* audio = Audio::Instance();

    Engine::OnLogout();
    EXPECT_TRUE(first->IsDestroyed());
    Frame();  // destroyed objects leave their parent at frame end
    EXPECT_EQ(Engine::GameSingletonObject()->ChildCount(), 0u);
    Mailbox* second = Mailbox::Instance();
    EXPECT_NE(second, nullptr);
    EXPECT_FALSE(second->IsDestroyed());
    EXPECT_EQ(AutoCreateLines("zelk::client::singletontest::Mailbox auto created by GameComponentSingleton"),
              2);
    EXPECT_EQ(Audio::Instance(), audio);  // whole-run singletons are untouched
    EXPECT_TRUE(Engine::Contains<Counter>());
    // One Frame() has run since CreateModule, so 1 shows that the module is still updated after
    // the logout.
    EXPECT_EQ(Counter::Instance()->updates, 1);
}

TEST_F(SceneSingletonTest, SceneSingletonsShareOneHolderAndGoWithTheirScene) {
    Initialize();
    EXPECT_EQ(engine::GameObject::Find("[SceneSingleton]"), nullptr);
    Hud* hud = Hud::Instance();
    Radar* radar = Radar::Instance();
    engine::GameObject* holder = engine::GameObject::Find("[SceneSingleton]");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->ChildCount(), 2u);
    EXPECT_EQ(hud->GetGameObject()->Parent(), holder);
    EXPECT_EQ(radar->GetGameObject()->Parent(), holder);
    EXPECT_EQ(holder->GetScene(), engine::SceneManager::ActiveScene());
    EXPECT_EQ(AutoCreateLines("zelk::client::singletontest::Hud auto created by SceneComponentSingleton"), 1);

    // The new scene must exist before the active one is unloaded, so that there is one to become
    // active and receive the next Hud.
    engine::Scene* next = engine::SceneManager::CreateScene("Next");
    engine::SceneManager::UnloadScene(engine::SceneManager::ActiveScene());
    ASSERT_EQ(engine::SceneManager::ActiveScene(), next);
    Frame();
    Hud* again = Hud::Instance();
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(again->GetGameObject()->GetScene(), next);
    EXPECT_EQ(AutoCreateLines("zelk::client::singletontest::Hud auto created by SceneComponentSingleton"), 2);
}

TEST(UpdaterTest, CallbackAddedDuringTheFrameRunsInTheSameFrame) {
    engine::FrameLoop::Reset();
    engine::FrameLoop::Bind();
    auto* updater = engine::GameObject::Create("Driver")->AddComponent<Updater>();
    std::vector<std::string> ran;
    updater->AddTask([&] {
        ran.push_back("first");
        // Adds a task only while `ran` holds just "first"; without this guard a further run of the
        // callback would add yet another.
        if (ran.size() == 1)
            updater->AddTask([&] { ran.push_back("added"); });
    });
    engine::FrameLoop::Step(0.016f);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "added"}));
    engine::FrameLoop::Reset();
}

}  // namespace zelk::client::singletontest
