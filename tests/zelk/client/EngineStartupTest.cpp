/*
 * Starts the client engine and checks what the start leaves behind: the platform message
 * dispatcher, the HTTP client factory, the logged channel and the debug overlays. The fixture runs
 * the start, which must complete without a frame being stepped, and counts overlays among the
 * persistent root objects. The HTTP factory is a static shared by the whole process, so it is
 * saved before each test and put back afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/native/NativeBridge.h"
#include "platform/engine/overlays/DebugConsole.h"
#include "platform/engine/overlays/FpsCounter.h"
#include "platform/engine/scenes/Scene.h"
#include "support/ClientTest.h"
#include "zelk/client/Engine.h"
#include "zelk/client/net/http/HttpClientFactory.h"
#include "zelk/client/platforms/PlatformMessageDispatcher.h"
#include "zelk/core/net/http/HttpUtils.h"

namespace zelk::client {
namespace {

class EngineStartupTest : public test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        _previousFactory = core::HttpUtils::HttpClientFactory;
    }
    void TearDown() override {
        core::HttpUtils::HttpClientFactory = _previousFactory;
        ClientTest::TearDown();
    }
    static void Initialize(bool debug) {
        async::Task<> done = Engine::Initialize(debug);
        ASSERT_TRUE(done.IsCompleted());
        // Rethrows an error that the start stored in its task, so a failed start cannot pass as a
        // completed one.
        done.Get();
    }
    /// How many objects in the kept-across-scenes scene carry component T.
    template <class T>
    static int Overlays() {
        int count = 0;
        for (auto* root : engine::SceneManager::DontDestroyOnLoadScene()->GetRootGameObjects()) {
            // Counts root objects, not components: two of T under one root add one.
            if (root->GetComponentInChildren<T>() != nullptr)
                ++count;
        }
        return count;
    }

private:
    std::shared_ptr<core::IHttpClientFactory> _previousFactory;
};

TEST_F(EngineStartupTest, AttachesTheDispatcherInstallsTheEngineClientAndLogsTheChannel) {
    ProjectConfig::SetConfig("channel_id", "google_play");
    Initialize(false);
    auto* dispatcher = Engine::EngineObject()->GetComponent<PlatformMessageDispatcher>();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(PlatformMessageDispatcher::Instance(), dispatcher);
    // The static is held through the core interface; the cast yields null for a factory of another
    // type.
    EXPECT_NE(dynamic_cast<net::HttpClientFactory*>(core::HttpUtils::HttpClientFactory.get()), nullptr);
    EXPECT_TRUE(Logged(engine::LogType::Log, "ChannelId = google_play"));
    EXPECT_EQ(Overlays<engine::DebugConsole>() + Overlays<engine::FpsCounter>(), 0);

    // Native messages to "[Zelk.Client]" reach it.
    std::string payload;
    dispatcher->AddListener("login", [&](const std::string& p) { payload = p; });
    // The text before the bar selects the listener, and the rest, "t0k", is its payload.
    engine::NativeBridge::SendMessage("[Zelk.Client]", "OnMessage", "login|t0k");
    engine::FrameLoop::Step(0.016f);
    EXPECT_EQ(payload, "t0k");
}

TEST_F(EngineStartupTest, DebugOverlaysOnlyInDebugRunsOffTheOuterTestChannel) {
    struct Row {
        bool debug;
        const char* channel;
        int overlays;
    };
    for (const Row row :
         {Row{false, "dev", 0}, Row{true, "test_outer", 0}, Row{true, "dev", 1}, Row{true, "test", 1}}) {
        SCOPED_TRACE(std::string(row.channel) + (row.debug ? " debug" : ""));
        ProjectConfig::SetConfig("channel_id", row.channel);
        Initialize(row.debug);
        EXPECT_EQ(Overlays<engine::DebugConsole>(), row.overlays);
        EXPECT_EQ(Overlays<engine::FpsCounter>(), row.overlays);
        // Every row starts with a fresh loop and engine, so overlays from the "dev" row cannot add
        // to the 1 expected for "test".
        engine::FrameLoop::Reset();
        engine::FrameLoop::Bind();
        Engine::Reset();
    }
}

}  // namespace
}  // namespace zelk::client
