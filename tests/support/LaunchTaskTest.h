// The framework without the launch screen, for the launch tasks: InitGame's modules, the
// globalizer over the demo's texts, the panels the tasks post (`panels`), a device clock
// the test sets (`DeviceSeconds()`), and one in-process development server per test suite
// (`gateway`, its own gateway keys) serving the configuration that the test writes with
// `WriteRemoteConfig`. Each test starts with the gateway answering normally and with no
// requests seen.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/ui/uilaunch/ShowConfirmPanelEvent.h"
#include "platform/engine/objects/GameObject.h"
#include "support/LaunchTest.h"
#include "support/ScratchDir.h"
#include "tools/devserver/DevServer.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/core/utils/TimeUtils.h"
#include "zelk/plugins/globalization/Globalizer.h"

namespace zelk::client::test {

class LaunchTaskTest : public LaunchTest {
protected:
    static constexpr const char* SecretKey = "test-cipher-key-21chr";
    static constexpr const char* SignKey = "test-signing-key-of-30-chars!!";

    static void SetUpTestSuite() {
        Folder().emplace();
        devserver::DevServer::Options options;
        options.configFile = Folder()->Path() / "remote.json";
        options.contentDir = Folder()->Path();
        options.secretKey = SecretKey;
        options.signKey = SignKey;
        gateway = std::make_unique<devserver::DevServer>(options);
        gateway->Start();
    }
    static void TearDownTestSuite() {
        gateway.reset();
        Folder().reset();
    }

    void SetUp() override {
        LaunchTest::SetUp();
        gateway->SetGatewayCode(0);
        gateway->SetGatewayFault(devserver::GatewayFault::None);
        gateway->ForgetRequests();
        WriteRemoteConfig({{"server_list", "a||b"}});
        StartFramework();
        engine::GameObject::Create("Globalizer")->AddComponent<plugins::globalization::Globalizer>();
        EventManager::Instance()->AddListener<ShowConfirmPanelEvent>(EventListener(
            [this](IEventMessage& m) { panels.push_back(static_cast<ShowConfirmPanelEvent&>(m)); }));
        DeviceSeconds() = 1'700'000'000;
        core::TimeUtils::SetDeviceClock([] { return DeviceSeconds().load() * 1000; });
    }
    void TearDown() override {
        core::TimeUtils::SetDeviceClock(nullptr);
        LaunchTest::TearDown();
    }

    static void WriteRemoteConfig(const nlohmann::ordered_json& config) {
        core::test::ScratchDir::WriteAll(Folder()->File("remote.json"), config.dump());
    }
    static std::string GatewayUrl() { return gateway->Url("/game_gateway/api/gateway.php"); }

    static std::atomic<int64_t>& DeviceSeconds() {
        static std::atomic<int64_t> seconds{0};
        return seconds;
    }

    std::vector<ShowConfirmPanelEvent> panels;
    static inline std::unique_ptr<devserver::DevServer> gateway;

private:
    static std::optional<core::test::ScratchDir>& Folder() {
        static std::optional<core::test::ScratchDir> folder;
        return folder;
    }
};

}  // namespace zelk::client::test
