#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/objects/GameObject.h"
#include "support/ClientEngineTest.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/event/EventRegister.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::eventtest {

struct Ping : IEventMessage {
    explicit Ping(int n = 0) : n(n) {}
    int n;
};
struct Base : IEventMessage {};
struct Derived : Base {};

using Trace = std::vector<std::string>;

class EventBusTest : public test::ClientEngineTest {
protected:
    void SetUp() override {
        ClientEngineTest::SetUp();
        Initialize();
        bus = Engine::CreateModule<EventManager>();
    }
    // A listener that records `name` (and the Ping number, if any) for every message.
    EventListener Recorder(std::string name) {
        return EventListener([this, name](IEventMessage& m) {
            auto* ping = dynamic_cast<Ping*>(&m);
            trace.push_back(ping ? name + std::to_string(ping->n) : name);
        });
    }

    EventManager* bus = nullptr;
    Trace trace;
};

TEST_F(EventBusTest, RoutesByTheTypeArgumentNotTheMessagesClass) {
    bus->AddListener<Base>(Recorder("base"));
    bus->AddListener<Derived>(Recorder("derived"));
    bus->AddListener<IEventMessage>(Recorder("any"));

    Derived derived;
    bus->SendMessage<Base>(derived);
    EXPECT_EQ(trace, Trace{"base"});
    trace.clear();
    bus->SendMessage(derived);
    EXPECT_EQ(trace, Trace{"derived"});

    // A queued message keeps its own class while it travels under the base's key.
    trace.clear();
    bool sawDerived = false;
    bus->AddListener<Base>(
        EventListener([&](IEventMessage& m) { sawDerived = dynamic_cast<Derived*>(&m) != nullptr; }));
    bus->PostMessage<Base>(Derived{});
    bus->PostMessage<Base>(std::make_shared<Derived>());
    Frame();
    EXPECT_EQ(trace, (Trace{"base", "base"}));
    EXPECT_TRUE(sawDerived);
}

TEST_F(EventBusTest, DuplicateClassListenerIsLoggedAndCalledTwice) {
    const EventListener listener = Recorder("l");
    bus->AddListener<Ping>(listener);
    EXPECT_TRUE(Conditions(engine::LogType::Error).empty());
    bus->AddListener<Ping>(listener);
    EXPECT_EQ(Conditions(engine::LogType::Error), Trace{"监听事件重复添加: Ping"});

    bus->SendMessage(Ping(1));
    EXPECT_EQ(trace, (Trace{"l1", "l1"}));
    bus->RemoveListener<Ping>(listener);
    bus->SendMessage(Ping(2));
    EXPECT_EQ(trace, (Trace{"l1", "l1", "l2"}));
    bus->RemoveListener<Ping>(listener);
    bus->RemoveListener<Ping>(listener);  // nothing left: no effect, no message
    bus->SendMessage(Ping(3));
    EXPECT_EQ(trace.size(), 3u);

    // Id listeners have no duplicate test.
    bus->AddListener(7, listener);
    bus->AddListener(7, listener);
    bus->SendMessage(7, Ping(4));
    EXPECT_EQ(trace.size(), 5u);
    EXPECT_EQ(Conditions(engine::LogType::Error).size(), 1u);
}

TEST_F(EventBusTest, DeliveryIteratesACopyOfTheList) {
    // Short lists are copied on the stack, longer ones on the heap: both must keep
    // listeners removed during the delivery alive and called.
    for (const int count : {1, 16, 17, 40}) {
        SCOPED_TRACE(count);
        Engine::DestroyModule<EventManager>();
        EventManager::DestroySingleton();
        bus = Engine::CreateModule<EventManager>();
        trace.clear();
        std::vector<EventListener> listeners;
        for (int i = 0; i < count; ++i) {
            listeners.emplace_back([this, i, &listeners](IEventMessage& m) {
                trace.push_back(std::to_string(i) + ":" + std::to_string(static_cast<Ping&>(m).n));
                bus->RemoveListener<Ping>(listeners[i]);  // itself
                if (i + 1 < static_cast<int>(listeners.size()))
                    bus->RemoveListener<Ping>(listeners[i + 1]);
                bus->AddListener<Ping>(EventListener([this](IEventMessage&) { trace.push_back("late"); }));
            });
        }
        for (const auto& l : listeners)
            bus->AddListener<Ping>(l);

        bus->SendMessage(Ping(1));
        ASSERT_EQ(trace.size(), static_cast<size_t>(count));  // all called, no "late"
        EXPECT_EQ(trace.back(), std::to_string(count - 1) + ":1");

        trace.clear();
        bus->SendMessage(Ping(2));
        EXPECT_EQ(trace, Trace(static_cast<size_t>(count), "late"));
    }
}

TEST_F(EventBusTest, ThrowingListenerIsLoggedAndTheOthersStillRun) {
    const EventListener thrower([](IEventMessage&) { throw core::InvalidOperationException("boom"); });
    bus->AddListener<Ping>(thrower);
    bus->AddListener<Ping>(Recorder("after"));
    bus->AddListener(7, thrower);
    bus->AddListener(7, Recorder("id-after"));

    bus->SendMessage(Ping(1));
    bus->PostMessage(7, std::make_shared<Ping>(2));
    bus->PostMessage(Ping(3));
    Frame();
    EXPECT_EQ(trace, (Trace{"after1", "after3", "id-after2"}));
    const Trace errors = Conditions(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0].rfind("Event: Ping Catch Exception: boom, StackTrace: ", 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), std::string("Event: Ping Catch Exception: boom, StackTrace: ").size());
    EXPECT_EQ(errors[2].rfind("Event: 7 Catch Exception: boom, StackTrace: ", 0), 0u) << errors[2];
}

TEST_F(EventBusTest, FrameUpdateDeliversClassQueueThenIdQueueInPostingOrder) {
    bus->AddListener<Ping>(Recorder("c"));
    bus->AddListener(1, Recorder("i"));
    // The first class-keyed message posts another during the pass: same frame, after
    // those already queued.
    bool reposted = false;
    bus->AddListener<Ping>(EventListener([&](IEventMessage&) {
        if (!reposted)
            bus->PostMessage(Ping(9));
        reposted = true;
    }));

    bus->PostMessage(1, std::make_shared<Ping>(1));
    bus->PostMessage(Ping(1));
    bus->PostMessage(1, std::make_shared<Ping>(2));
    bus->PostMessage(Ping(2));
    bus->SendMessage(Base{});  // nobody listens: dropped
    EXPECT_TRUE(trace.empty());

    Frame();
    EXPECT_EQ(trace, (Trace{"c1", "c2", "c9", "i1", "i2"}));
    trace.clear();
    Frame();
    EXPECT_TRUE(trace.empty());
}

TEST_F(EventBusTest, OnDestroyDropsClassListenersAndQueueButKeepsIdOnes) {
    bus->AddListener<Ping>(Recorder("c"));
    bus->AddListener(5, Recorder("i"));
    bus->PostMessage(Ping(1));
    bus->PostMessage(5, std::make_shared<Ping>(2));

    bus->OnDestroy();
    bus->SendMessage(Ping(3));
    bus->SendMessage(5, Ping(4));
    EXPECT_EQ(trace, Trace{"i4"});
    bus->OnUpdate();
    EXPECT_EQ(trace, (Trace{"i4", "i2"}));
}

TEST_F(EventBusTest, PostingANullMessageIsRefused) {
    EXPECT_THROW(bus->PostMessage(std::shared_ptr<Ping>()), core::ArgumentNullException);
    EXPECT_THROW(bus->PostMessage(3, nullptr), core::ArgumentNullException);
}

class EventRegisterTest : public EventBusTest {};

TEST_F(EventRegisterTest, RegistersAListenerOnceAndRemovesAllOnDestroy) {
    auto* object = engine::GameObject::Create("Screen");
    auto* events = object->AddComponent<EventRegister>();
    const EventListener listener = Recorder("r");
    events->AddListener<Ping>(listener);
    events->AddListener<Ping>(listener);
    events->AddListener<Base>(Recorder("b"));
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              Trace{"Event Listener is Exist : zelk::client::eventtest::Ping"});
    EXPECT_TRUE(Conditions(engine::LogType::Error).empty());  // the bus saw no duplicate
    bus->AddListener<Ping>(Recorder("direct"));

    bus->SendMessage(Ping(1));
    bus->SendMessage(Base{});
    EXPECT_EQ(trace, (Trace{"r1", "direct1", "b"}));

    trace.clear();
    engine::Object::Destroy(object);
    bus->SendMessage(Ping(2));
    bus->SendMessage(Base{});
    EXPECT_EQ(trace, Trace{"direct2"});
}

}  // namespace zelk::client::eventtest
