/*
 * Exercises the engine's module registry, its start-up and its frame-based delay with small probe
 * modules. The probes write their create, update and destroy calls to one shared trace, and the
 * tests step frames and compare that trace with the expected order. Being registered and having a
 * singleton instance are separate states: a module can leave the registry while its instance stays
 * reachable. Tests that expect updates call Initialize first, because modules created earlier are
 * registered but not updated until then.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/loop/Time.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/scenes/Scene.h"
#include "support/ClientEngineTest.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/helpers/DontDestroy.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::enginetest {

using Trace = std::vector<std::string>;
// Shared by all modules and tests of this file, so the fixture clears it before each test.
Trace trace;

// A module that records its calls as "<op>:<short name>" and runs an optional action
// in its update.
template <class Self>
class Probe : public ModuleSingleton<Self>, public IModule {
public:
    void OnCreate(const std::any&) override { trace.push_back("create:" + Name()); }
    void OnUpdate() override {
        trace.push_back("update:" + Name());
        // Calling an empty std::function throws, so modules without an action are skipped here.
        if (onUpdate)
            onUpdate();
    }
    void OnDestroy() override { trace.push_back("destroy:" + Name()); }

    // Lets a test run code in the middle of the engine's update pass, for instance to create
    // another module there.
    std::function<void()> onUpdate;

private:
    static std::string Name() { return Engine::ShortName(typeid(Self)); }
};

class ModuleA : public Probe<ModuleA> {};
class ModuleB : public Probe<ModuleB> {};
class ModuleC : public Probe<ModuleC> {};
class ModuleD : public Probe<ModuleD> {};
class ModuleE : public Probe<ModuleE> {};

namespace one {
// Two types with the same short name in different namespaces, used to make them collide in the
// registry.
class Same : public Probe<Same> {};
}  // namespace one
namespace two {
class Same : public Probe<Same> {};
}  // namespace two

// Fails before the object is complete, so no instance is left behind, unlike ThrowingOnCreate,
// whose constructor succeeds.
class ThrowingConstructor : public ModuleSingleton<ThrowingConstructor>, public IModule {
public:
    ThrowingConstructor() { throw std::runtime_error("constructor failed"); }
    void OnCreate(const std::any&) override {}
    void OnUpdate() override {}
    void OnDestroy() override {}
};

// Its construction succeeds and only the later OnCreate fails, which leaves an instance that was
// never registered.
class ThrowingOnCreate : public ModuleSingleton<ThrowingOnCreate>, public IModule {
public:
    void OnCreate(const std::any&) override { throw core::InvalidOperationException("OnCreate failed"); }
    void OnUpdate() override {}
    void OnDestroy() override {}
};

// Not a singleton: nothing but the engine keeps it alive.
class SelfRemoving : public IModule {
public:
    // any_cast needs the exact type, so the creator must pass a std::string; a plain literal would
    // make this throw.
    void OnCreate(const std::any& param) override { _name = std::any_cast<std::string>(param); }
    void OnUpdate() override {
        Engine::DestroyModule("SelfRemoving");
        trace.push_back("update:" + _name);  // still alive after its own removal
    }
    void OnDestroy() override { trace.push_back("destroy:" + _name); }

private:
    std::string _name;
};

class EngineModulesTest : public test::ClientEngineTest {
protected:
    void SetUp() override {
        ClientEngineTest::SetUp();
        trace.clear();
    }
    // The updates of the last frame, without the other records.
    static Trace FrameUpdates() {
        // Cleared before the frame, so creation records and earlier frames do not mix with this
        // one.
        trace.clear();
        Frame();
        Trace updates;
        for (const auto& t : trace) {
            // rfind with start 0 can only match at the front, which makes it a prefix test.
            // substr(7) then drops "update:", leaving "ModuleA" of "update:ModuleA".
            if (t.rfind("update:", 0) == 0)
                updates.push_back(t.substr(7));
        }
        return updates;
    }
    static std::string ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        // Differs from every expected message, so a call that unexpectedly succeeds fails the
        // comparison.
        return "<no error>";
    }
};

TEST_F(EngineModulesTest, DefaultedPrioritiesRankBelowExplicitOnesInCreationOrder) {
    Initialize();
    Engine::CreateModule<ModuleA>(0);
    Engine::CreateModule<ModuleB>(5);
    Engine::CreateModule<ModuleC>(0);
    Engine::CreateModule<ModuleD>(5);

    const Trace order = FrameUpdates();
    ASSERT_EQ(order.size(), 4u);
    // B and D share priority 5, and no order is promised between equal explicit priorities, so
    // both are accepted. A and C, left at 0, must follow in the order of creation.
    EXPECT_EQ((Trace{order[0], order[1]} == Trace{"ModuleB", "ModuleD"}) ||
                  (Trace{order[0], order[1]} == Trace{"ModuleD", "ModuleB"}),
              true)
        << order[0] << ", " << order[1];
    EXPECT_EQ(order[2], "ModuleA");
    EXPECT_EQ(order[3], "ModuleC");
    EXPECT_TRUE(Logged(engine::LogType::Log, "Create game module : zelk::client::enginetest::ModuleA"));
    const auto lines = Conditions(engine::LogType::Log);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Create game module : ", 0) == 0; }),
              4);
}

TEST_F(EngineModulesTest, CreationErrorsHaveFixedMessagesAndRegisterNothing) {
    Engine::CreateModule<ModuleA>();
    // The priority test comes before the duplicate test.
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<ModuleA>(-1); }), "The priority can not be negative");
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<ModuleB>(-1); }), "The priority can not be negative");
    EXPECT_FALSE(Engine::Contains<ModuleB>());
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<ModuleA>(); }),
              "Game module zelk::client::enginetest::ModuleA is already existed");

    // The registry's identity is the short name.
    Engine::CreateModule<one::Same>();
    // Both types shorten to "Same", so the second is refused, although the message gives its full
    // name.
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<two::Same>(); }),
              "Game module zelk::client::enginetest::two::Same is already existed");
    EXPECT_TRUE(Engine::Contains("Same"));
    // The lookup goes by short name and finds one::Same, so it is true for a type that was never
    // created; the instance slot belongs to the type itself and is empty.
    EXPECT_TRUE(Engine::Contains<two::Same>());
    EXPECT_EQ(two::Same::TryGetInstance(), nullptr);
    EXPECT_NE(one::Same::TryGetInstance(), nullptr);
}

TEST_F(EngineModulesTest, ConstructorErrorReachesTheCallerAndLeavesNoInstance) {
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<ThrowingConstructor>(); }), "constructor failed");
    EXPECT_FALSE(Engine::Contains<ThrowingConstructor>());
    // Drops earlier log lines, so the error checked below can only come from the Instance() call.
    logs.clear();
    EXPECT_EQ(ThrowingConstructor::Instance(), nullptr);
    EXPECT_TRUE(Logged(
        engine::LogType::Error,
        "zelk::client::enginetest::ThrowingConstructor is not create. Use Engine.CreateModule create."));
}

TEST_F(EngineModulesTest, OnCreateErrorLeavesTheSlotFilledButNothingRegistered) {
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<ThrowingOnCreate>(); }), "OnCreate failed");
    EXPECT_FALSE(Engine::Contains<ThrowingOnCreate>());
    // The slot was filled during construction, before OnCreate failed. That is why the next
    // attempt stops at the instance check and does not reach OnCreate.
    EXPECT_NE(ThrowingOnCreate::TryGetInstance(), nullptr);
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<ThrowingOnCreate>(); }),
              "zelk::client::enginetest::ThrowingOnCreate instance already created.");

    // Emptying the slot by hand is what makes another attempt possible: it gets as far as OnCreate
    // again.
    ThrowingOnCreate::DestroySingleton();
    EXPECT_EQ(ThrowingOnCreate::TryGetInstance(), nullptr);
    EXPECT_EQ(ErrorOf([] { Engine::CreateModule<ThrowingOnCreate>(); }), "OnCreate failed");
}

TEST_F(EngineModulesTest, FrameStepSortsAddedModulesAndUpdatesOnesCreatedDuringIt) {
    Initialize();
    Engine::CreateModule<ModuleA>(1);
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleA"}));

    Engine::CreateModule<ModuleB>(5);
    // The higher priority runs first, so B with 5 overtakes A with 1 although it was created
    // later.
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleB", "ModuleA"}));

    // Created inside B's update with the highest priority: appended and updated in the
    // same step after every earlier entry, first from the next step on.
    ModuleB::Instance()->onUpdate = [] {
        // Without this test the second frame would create ModuleC again and fail with the
        // duplicate error.
        if (!Engine::Contains<ModuleC>())
            Engine::CreateModule<ModuleC>(9);
    };
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleB", "ModuleA", "ModuleC"}));
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleC", "ModuleB", "ModuleA"}));
}

TEST_F(EngineModulesTest, DestroyModuleRemovesByNameAndKeepsTheOrder) {
    Initialize();
    Engine::CreateModule<ModuleA>(3);
    Engine::CreateModule<ModuleB>(2);
    Engine::CreateModule<ModuleC>(1);
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleA", "ModuleB", "ModuleC"}));

    EXPECT_FALSE(Engine::DestroyModule("X"));
    EXPECT_FALSE(Engine::DestroyModule("zelk::client::enginetest::ModuleB"));  // names are short
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleA", "ModuleB", "ModuleC"}));

    trace.clear();
    EXPECT_TRUE(Engine::DestroyModule<ModuleB>());
    // OnDestroy runs inside the call; no frame is needed.
    EXPECT_EQ(trace, Trace{"destroy:ModuleB"});
    EXPECT_FALSE(Engine::Contains<ModuleB>());
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleA", "ModuleC"}));
    // The slot is not cleared by the removal.
    EXPECT_NE(ModuleB::TryGetInstance(), nullptr);
}

TEST_F(EngineModulesTest, ModuleRemovingItselfInItsUpdateStaysAliveUntilTheStepEnds) {
    Initialize();
    Engine::CreateModule<ModuleA>(2);
    Engine::CreateModule<SelfRemoving>(std::string("SelfRemoving"), 1);
    Engine::CreateModule<ModuleC>(0);
    trace.clear();
    // The list is A, SelfRemoving, C at positions 0, 1 and 2. The removal at 1 moves C there while
    // the pass goes on to 2, which is past the end. The destroy record stands before the update
    // record because DestroyModule is called first.
    Frame();
    // The removal shifts C into the slot already passed: C misses this frame.
    EXPECT_EQ(trace, (Trace{"update:ModuleA", "destroy:SelfRemoving", "update:SelfRemoving"}));
    EXPECT_FALSE(Engine::Contains<SelfRemoving>());
    EXPECT_EQ(FrameUpdates(), (Trace{"ModuleA", "ModuleC"}));
}

TEST_F(EngineModulesTest, TearDownDestroysInListOrderWithoutResorting) {
    Initialize();
    Engine::CreateModule<ModuleA>(1);
    Engine::CreateModule<ModuleB>(2);
    // This step sorts the list into B, A, the order the tear-down then follows.
    Frame();
    Engine::CreateModule<ModuleC>(9);  // added since the last step: stays last
    trace.clear();

    engine::Object::Destroy(Engine::EngineObject());
    EXPECT_EQ(trace, (Trace{"destroy:ModuleB", "destroy:ModuleA", "destroy:ModuleC"}));
    EXPECT_FALSE(Engine::Contains<ModuleA>());
    EXPECT_FALSE(Engine::Contains<ModuleC>());
    EXPECT_NE(ModuleA::TryGetInstance(), nullptr);  // slots survive the tear-down
}

TEST_F(EngineModulesTest, InitializeBuildsThePersistentObjects) {
    Engine::CreateModule<ModuleA>();  // before Initialize: registered, not updated
    Frame();
    EXPECT_EQ(trace, Trace{"create:ModuleA"});

    Initialize();
    engine::GameObject* root = Engine::EngineObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "[Zelk.Client]");
    EXPECT_EQ(root->GetScene(), engine::SceneManager::DontDestroyOnLoadScene());
    ASSERT_NE(Engine::SingletonObject(), nullptr);
    ASSERT_NE(Engine::GameSingletonObject(), nullptr);
    EXPECT_EQ(Engine::SingletonObject()->Name(), "[Singleton]");
    EXPECT_EQ(Engine::GameSingletonObject()->Name(), "[GameSingleton]");
    EXPECT_EQ(Engine::SingletonObject()->Parent(), root);
    EXPECT_EQ(Engine::GameSingletonObject()->Parent(), root);
    EXPECT_EQ(Engine::BehaviourHost(), root->GetComponent<DontDestroy>());

    // Scene changes leave it alone.
    engine::SceneManager::UnloadScene(engine::SceneManager::ActiveScene());
    EXPECT_EQ(FrameUpdates(), Trace{"ModuleA"});
    EXPECT_EQ(Engine::EngineObject(), root);
}

// Hooks stay registered for the life of the process; this one records only while a
// test asks it to.
Trace* hookTrace = nullptr;

TEST_F(EngineModulesTest, InitializeRunsTheStartUpHooksAtTheirSteps) {
    // The returned hook keeps its own copy of step, since the parameter is gone once record
    // returns.
    const auto record = [](std::string step) {
        return [step](bool debug) {
            if (hookTrace == nullptr)
                return;
            hookTrace->push_back(step + (debug ? ":debug" : ":release") +
                                 (Engine::SingletonObject() != nullptr ? ":objects" : ":no-objects"));
        };
    };
    // Registered in the reverse of the expected order, so the result shows that the step decides
    // and not the registration.
    Engine::AddInitializeHook(EInitializeStep::ShowDebugOverlays, record("overlays"));
    Engine::AddInitializeHook(EInitializeStep::LogChannelId, record("channel"));
    Engine::AddInitializeHook(EInitializeStep::InstallHttpClientFactory, record("http"));
    Engine::AddInitializeHook(EInitializeStep::AttachPlatform, record("platform"));

    Trace steps;
    hookTrace = &steps;
    Initialize(true);
    // Reset while steps still exists: the hooks stay registered and would write to a dead local in
    // the next Initialize.
    hookTrace = nullptr;
    // The platform step runs before the singleton object exists, so its hooks cannot rely on it;
    // the three later steps can.
    EXPECT_EQ(steps, (Trace{"platform:debug:no-objects", "http:debug:objects", "channel:debug:objects",
                            "overlays:debug:objects"}));
}

TEST_F(EngineModulesTest, DelayCountsScaledGameTime) {
    // Before Initialize the call itself throws; no task is returned.
    EXPECT_THROW(Engine::Delay(10), core::InvalidOperationException);
    Initialize();
    engine::Time::SetTimeScale(2.0f);
    // At time scale 2 each frame of 0.1 s counts as 0.2 s, so 500 ms are reached in the third
    // frame, after 0.3 s of unscaled time.
    auto delay = Engine::Delay(500);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_FALSE(delay.IsCompleted());  // 0.4 s of game time
    Frame(0.1f);
    ASSERT_TRUE(delay.IsCompleted());  // 0.6 s
    delay.Get();
}

TEST_F(EngineModulesTest, DelayFailsWhenTheEngineObjectGoesFirst) {
    Initialize();
    // A minute is far more than the two frames stepped here, so the delay cannot complete by
    // running out.
    auto delay = Engine::Delay(60000);
    Frame();
    engine::Object::Destroy(Engine::EngineObject());
    Frame();
    ASSERT_TRUE(delay.IsCompleted());
    // The waiting task ends with an error when the engine object is gone, so its awaiter is not
    // left hanging.
    EXPECT_THROW(delay.Get(), async::BrokenPromise);
}

}  // namespace zelk::client::enginetest
