/*
 * Checks the platform layer in both directions with a fake native side. Outgoing calls go from
 * Platform through NativeBridge to the fake, which records them and answers with text derived from
 * the method name. Incoming messages go through a dispatcher component that splits them into a
 * name and a payload and calls the listener for that name. The mapping from system descriptions to
 * short names is tested as a table without the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/native/NativeBridge.h"
#include "support/ClientTest.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/client/platforms/PlatformMessageDispatcher.h"

namespace zelk::client::platforms {
namespace {

/// Answers "getX" with "X" and records every call.
class FakeNative : public engine::NativeProvider {
public:
    nlohmann::json CallStatic(const std::string& className, const std::string& method,
                              const nlohmann::json&) override {
        // Recorded before the method is looked at, so calls that return null are listed too.
        calls.push_back(className + "." + method);
        // Has to come before the general answer, which would otherwise turn this name into
        // "pToSetting".
        if (method == "JumpToSetting")
            return nullptr;
        if (method == "fail")
            throw engine::NativeCallException("no such method");
        // Drops the leading "get", so getCountryName answers "CountryName" and each test can tell
        // which method was reached.
        return method.substr(3);
    }
    std::vector<std::string> calls;
};

class PlatformTest : public test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        engine::NativeBridge::SetProvider(native);
    }
    // Removes the fake from the static bridge before the base tear-down, so no later test reaches
    // this one's recorder.
    void TearDown() override {
        engine::NativeBridge::SetProvider(nullptr);
        ClientTest::TearDown();
    }
    // Created with the fixture, so every test starts with an empty call list, and held here so
    // that the list can be read while the bridge uses the provider.
    std::shared_ptr<FakeNative> native = std::make_shared<FakeNative>();
};

TEST_F(PlatformTest, NativeCallsGoToThePlatformToolByName) {
    EXPECT_EQ(Platform::GetSystemLanguage(), "SystemLanguage");
    EXPECT_EQ(Platform::GetSimCountryCode(), "SimCountryCode");
    EXPECT_EQ(Platform::GetCountryName(), "CountryName");
    Platform::JumpToSetting();
    EXPECT_EQ(native->calls,
              (std::vector<std::string>{
                  "com.zelk.PlatformTool.getSystemLanguage", "com.zelk.PlatformTool.getSimCountryCode",
                  "com.zelk.PlatformTool.getCountryName", "com.zelk.PlatformTool.JumpToSetting"}));
    // The answer is the four-letter text null, not an empty string, so callers must not test for
    // emptiness.
    EXPECT_EQ(Platform::GetIDFA(), "null");
    EXPECT_EQ(Platform::GetIDFAAuthorizationStatus(), 0);
    EXPECT_TRUE(Platform::IsWechatInstalled());
    EXPECT_FALSE(Platform::GetDeviceId().empty());
}

TEST_F(PlatformTest, RegionOverridesTheDeviceCountryWithoutANativeCall) {
    ProjectConfig::SetConfig("region", "SG");
    EXPECT_EQ(Platform::GetCountryCode(), "SG");
    // Shows that the configured region is enough by itself; the native side is not even asked.
    EXPECT_TRUE(native->calls.empty());

    ProjectConfig::SetConfig("region", "");
    // Now the native side answers: getSystemCountryCode without its first three letters.
    EXPECT_EQ(Platform::GetCountryCode(), "SystemCountryCode");
    EXPECT_EQ(native->calls, std::vector<std::string>{"com.zelk.PlatformTool.getSystemCountryCode"});
}

// Needs no provider, as OsName works on the given text alone. Three Apple mobile spellings share
// one name, "Mac OS X" must not be taken for one of them, and unmatched text gives "Unknown".
TEST(PlatformOs, NameFromTheDescription) {
    struct Row {
        const char* description;
        const char* os;
    };
    const Row rows[] = {
        {"iPadOS 17.1", "iOS"},
        {"iPhone OS 16", "iOS"},
        {"iOS 17", "iOS"},
        {"Android OS 13 / API-33", "Android"},
        {"Windows 11 (10.0.22000) 64bit", "Windows"},
        {"Mac OS X 14.1", "Mac"},
        {"Linux 6.1.0-13-amd64 x86_64", "Linux"},
        {"FreeBSD 14", "Unknown"},
        {"", "Unknown"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Platform::OsName(row.description), row.os) << row.description;
    // Ties the table to the running machine without assuming which system the tests run on.
    EXPECT_EQ(Platform::GetOs(), Platform::OsName(engine::Application::OsDescription()));
}

// Only the first bar separates: "login|a|b" gives the name login and the payload "a|b". A message
// without a bar is all name and has an empty payload, and names without a listener are ignored.
TEST_F(PlatformTest, DispatcherSplitsAtTheFirstBar) {
    auto* object = engine::GameObject::Create("[Zelk.Client]");
    auto* dispatcher = object->AddComponent<PlatformMessageDispatcher>();
    EXPECT_EQ(PlatformMessageDispatcher::Instance(), dispatcher);
    std::vector<std::string> got;
    dispatcher->AddListener("login", [&](const std::string& p) { got.push_back("login:" + p); });
    dispatcher->AddListener("logout", [&](const std::string& p) { got.push_back("logout:" + p); });

    dispatcher->OnMessage("login|a|b");
    dispatcher->OnMessage("logout");
    dispatcher->OnMessage("unknown|x");
    dispatcher->OnMessage("");
    EXPECT_EQ(got, (std::vector<std::string>{"login:a|b", "logout:"}));

    // Replaces the first login listener instead of adding a second one, as the size check below
    // shows.
    dispatcher->AddListener("login", [&](const std::string& p) { got.push_back("again:" + p); });
    dispatcher->RemoveListener("logout");
    dispatcher->OnMessage("login|");
    dispatcher->OnMessage("logout|z");
    EXPECT_EQ(got.back(), "again:");
    // Two earlier entries plus one from "login|". A kept first listener or a surviving logout
    // listener would make it more.
    EXPECT_EQ(got.size(), 3u);
}

TEST_F(PlatformTest, NativeMessagesArriveThroughTheEngineBridge) {
    auto* object = engine::GameObject::Create("[Zelk.Client]");
    auto* dispatcher = object->AddComponent<PlatformMessageDispatcher>();
    std::string payload;
    dispatcher->AddListener("pay", [&](const std::string& p) { payload = p; });
    // The target is found by text, so the object's name and the method name here must match what
    // the native side sends.
    engine::NativeBridge::SendMessage("[Zelk.Client]", "OnMessage", "pay|order=1");
    // The payload is read only after a frame, so the test does not demand delivery inside
    // SendMessage.
    engine::FrameLoop::Step(0.016f);
    EXPECT_EQ(payload, "order=1");
}

}  // namespace
}  // namespace zelk::client::platforms
