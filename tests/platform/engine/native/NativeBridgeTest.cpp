/*
 * Checks both directions of the native bridge. Static calls go out to the installed provider as a
 * class name, a method name and a JSON array of arguments, and the JSON answer is converted to the
 * type the caller asked for. Messages come in for an object found by name and are offered to its
 * components until one handles them. SendMessage queues a message for the next frame, while
 * DeliverMessage tries at once and returns whether it was handled.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/native/DesktopNativeProvider.h"
#include "platform/engine/native/NativeBridge.h"
#include "platform/engine/objects/GameObject.h"

namespace engine {
namespace {

// Answers from a table and records every call.
class FakeProvider : public NativeProvider {
public:
    nlohmann::json CallStatic(const std::string& className, const std::string& method,
                              const nlohmann::json& args) override {
        // Recorded before the lookup, so a call that then fails is listed too. The arguments are
        // written as compact JSON: 2 and 3 give "com.zelk.Math.add[2,3]".
        calls.push_back(className + "." + method + args.dump());
        // The table is keyed by method alone; the class name shows up only in the record.
        const auto it = answers.find(method);
        if (it == answers.end())
            throw NativeCallException("no method " + method);
        return it->second;
    }
    std::map<std::string, nlohmann::json> answers;
    std::vector<std::string> calls;
};

// A message receiver like the framework's dispatcher: handles "OnMessage" only.
class Receiver : public Component {
public:
    bool OnNativeMessage(const std::string& method, const std::string& payload) override {
        if (method != "OnMessage")
            return false;
        received.push_back(payload);
        return true;
    }
    std::vector<std::string> received;
};

// Does not override OnNativeMessage. It is added ahead of the Receiver, so delivery has to go on
// past a component that does not handle the message.
class Bystander : public Component {};

class NativeBridgeTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        fake = std::make_shared<FakeProvider>();
        NativeBridge::SetProvider(fake);
    }
    void TearDown() override {
        // The provider is shared by the whole process, so the fake is taken out before the engine
        // is torn down.
        NativeBridge::SetProvider(nullptr);
        EngineTest::TearDown();
    }
    std::shared_ptr<FakeProvider> fake;
};

TEST_F(NativeBridgeTest, StaticCallsGoToTheProviderWithTheirArguments) {
    fake->answers["getSystemLanguage"] = "zh-Hant-TW";
    fake->answers["add"] = 5;
    // A null answer suits a call without a result; with no entry at all the fake would throw.
    fake->answers["JumpToSetting"] = nullptr;

    EXPECT_EQ(NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "getSystemLanguage"),
              "zh-Hant-TW");
    EXPECT_EQ((NativeBridge::CallStatic<int>("com.zelk.Math", "add", 2, 3)), 5);
    NativeBridge::CallStatic("com.zelk.PlatformTool", "JumpToSetting");
    EXPECT_EQ(fake->calls,
              (std::vector<std::string>{"com.zelk.PlatformTool.getSystemLanguage[]", "com.zelk.Math.add[2,3]",
                                        "com.zelk.PlatformTool.JumpToSetting[]"}));
}

TEST_F(NativeBridgeTest, FailedCallsRaiseTheBridgeError) {
    // A number cannot be read as a string, and that conversion error must surface as the same
    // exception type as the fake's own failure below.
    fake->answers["getSystemLanguage"] = 42;
    EXPECT_THROW(NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "getSystemLanguage"),
                 NativeCallException);
    EXPECT_THROW(NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "nope"), NativeCallException);
}

TEST_F(NativeBridgeTest, MessagesReachTheNamedObjectOnTheNextFrame) {
    auto* target = GameObject::Create("[Zelk.Client]");
    target->AddComponent<Bystander>();
    auto* receiver = target->AddComponent<Receiver>();

    NativeBridge::SendMessage("[Zelk.Client]", "OnMessage", "login|a|b");
    EXPECT_TRUE(receiver->received.empty());
    FrameLoop::Step(0.016f);
    EXPECT_EQ(receiver->received, std::vector<std::string>{"login|a|b"});

    // Delivered without a frame step; the Receiver refuses this method name, so nobody handles it.
    EXPECT_FALSE(NativeBridge::DeliverMessage("[Zelk.Client]", "OnOther", ""));
    EXPECT_TRUE(Logged(LogType::Warning, "no component of \"[Zelk.Client]\" handles it"));
}

TEST_F(NativeBridgeTest, MessagesToUnknownObjectsAreDroppedWithAWarning) {
    NativeBridge::SendMessage("Nobody", "OnMessage", "x");
    FrameLoop::Step(0.016f);
    EXPECT_TRUE(Logged(LogType::Warning, "no object named \"Nobody\""));
}

TEST_F(NativeBridgeTest, TheDesktopProviderAnswersFromTheLocaleEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* language;
        const char* country;
    };
    // The cases fix the precedence: LC_ALL wins over LANG, and the first entry of LANGUAGE wins
    // over LANG. Chinese gets a script chosen by its region, so zh_TW becomes zh-Hant-TW and zh_CN
    // becomes zh-Hans-CN. The C locale and an empty environment both fall back to English without
    // a country.
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de-DE", "DE"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "pt_BR.UTF-8"}}, "pt-BR", "BR"},
        {{{"LANGUAGE", "zh_TW:en"}, {"LANG", "en_US.UTF-8"}}, "zh-Hant-TW", "TW"},
        {{{"LANG", "zh_CN.UTF-8"}}, "zh-Hans-CN", "CN"},
        {{{"LANG", "ko_KR"}}, "ko-KR", "KR"},
        {{{"LANG", "fr"}}, "fr", ""},
        {{{"LANG", "C.UTF-8"}}, "en", ""},
        {{}, "en", ""},
    };
    auto desktop = std::make_shared<DesktopNativeProvider>();
    NativeBridge::SetProvider(desktop);
    for (const auto& c : cases) {
        // Replaces the whole environment; if LC_ALL from the second case stayed, the fourth would
        // still answer pt-BR.
        desktop->SetEnvironment(c.env);
        SCOPED_TRACE(c.language);
        EXPECT_EQ(NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "getSystemLanguage"),
                  c.language);
        EXPECT_EQ(NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "getSystemCountryCode"),
                  c.country);
    }
    desktop->SetEnvironment({{"LANG", "ja_JP.UTF-8"}});
    EXPECT_EQ(NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "getCountryName"), "Japan");
    EXPECT_EQ(NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "getSimCountryCode"), "");
    EXPECT_NO_THROW(NativeBridge::CallStatic("com.zelk.PlatformTool", "JumpToSetting"));
    // The method is known, but only under the tool's own class name.
    EXPECT_THROW(NativeBridge::CallStatic("com.zelk.Other", "getSystemLanguage"), NativeCallException);
}

}  // namespace
}  // namespace engine
