/*
 * Runs the two remote-configuration launch tasks against local HTTP servers and checks both sides
 * of the exchange: the signed request that goes out and the ProjectConfig values, panel or log
 * lines that come back. A test arranges the server's answer first, then starts a task and pumps
 * frames until the task completes or a panel appears, because the tasks make progress only while
 * frames run. Failed attempts are counted through the server's request counter and judged by the
 * code at the end of the panel text. ProjectConfig and the build settings are reached through
 * static calls, so values a test depends on are written again before each use. The last test
 * exercises the cipher and its Base64 decoder directly, without a server.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "launcher/fsm/launch/detail/GatewayCipher.h"
#include "launcher/fsm/launch/tasks/RequestRemoteProjectConfig.h"
#include "launcher/fsm/launch/tasks/RequestRemoteProjectConfigNew.h"
#include "platform/engine/loop/FrameLoop.h"
#include "support/LaunchTaskTest.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificate.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/utils/CodecUtils.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

namespace zelk::client::test {
namespace {

using plugins::globalization::BuildinTextId;
using plugins::globalization::Globalizer;

std::string Buildin(int id) {
    return Globalizer::Instance()->GetBuildinGlobalizationText(id);
}

// Adds to the launch-task fixture the configuration values a gateway request is built from, and a
// way to wait for a task's outcome. The tests pass the task's URL themselves, so the same helper
// serves the normal gateway, a closed port, a hand-written server and a TLS server.
class RemoteConfig : public LaunchTaskTest {
protected:
    // The base set-up has to come first, as the values below go on top of what it prepares.
    // "Desktop" and "Demo" carry capitals, which makes the lower-casing visible when the request
    // is found to hold "desktop" and "demo".
    void SetUp() override {
        LaunchTaskTest::SetUp();
        ProjectConfig::SetConfig("pack_id", 7);
        ProjectConfig::SetConfig("platform_id", "Desktop");
        ProjectConfig::SetConfig("channel_id", "Demo");
        ProjectConfig::SetConfig("major_version", "1");
        // This default answer has a usable two-part server list; tests that need another one call
        // WriteRemoteConfig again before they start the task.
        WriteRemoteConfig({{"server_list", "ws://a?career=ws://b"}, {"hot_fix", ""}, {"force_update", ""}});
    }
    std::shared_ptr<RequestRemoteProjectConfigNew> NewTask(const std::string& url) const {
        return std::make_shared<RequestRemoteProjectConfigNew>("[远端配置]", url, SecretKey, SignKey);
    }
    /// Runs frames until the task completed or a panel came.
    void RunUntilDoneOrPanel(async::Task<bool>& run) {
        // Stops at whichever comes first, so the caller must still check which one it was. A
        // failed ASSERT here leaves only this helper, not the calling test. An old entry in panels
        // ends the wait at once, hence panels is cleared before a further run.
        ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted() || !panels.empty(); }));
    }
};

TEST_F(RemoteConfig, StoresTheDecipheredConfigurationAndSplitsTheServerList) {
    // The list in this test has only two parts. A minigame value stored beforehand must survive
    // that, and "kept" shows that it was neither cleared nor overwritten.
    ProjectConfig::SetConfig("minigame_server_list", "kept");
    auto task = NewTask(GatewayUrl());
    auto run = task->Run();
    RunUntilDoneOrPanel(run);
    ASSERT_TRUE(run.IsCompleted());
    EXPECT_TRUE(run.Get());
    EXPECT_TRUE(panels.empty());
    EXPECT_EQ(gateway->GatewayRequestCount(), 1);
    EXPECT_EQ(ProjectConfig::GetConfig<std::string>("versus_server_list", ""), "ws://a");
    EXPECT_EQ(ProjectConfig::GetConfig<std::string>("career_server_list", ""), "ws://b");
    EXPECT_EQ(ProjectConfig::GetConfig<std::string>("server_list", ""), "ws://a");
    EXPECT_EQ(ProjectConfig::GetConfig<std::string>("minigame_server_list", ""), "kept");
    EXPECT_TRUE(Logged(engine::LogType::Log, "[远端配置] 请求远端配置耗时: "));

    // What went over the wire: the parameters in their order, lower-cased names, signed.
    const auto sent = gateway->GatewayRequests().at(0);
    // Joining the names in the order they are iterated checks three things in one comparison:
    // their order, that none is left out and that none is added.
    std::string keys;
    for (const auto& [key, value] : sent.items())
        keys += key + ",";
    EXPECT_EQ(keys,
              "proj_id,pack_id,package_name,platform,os,channel,game_version,app_version,plat_version,"
              "query_time,force_white_list,develop,custom,sign,lang,");
    EXPECT_EQ(sent["pack_id"], 7);
    EXPECT_EQ(sent["package_name"], "com.zelk.test");
    EXPECT_EQ(sent["platform"], "desktop");
    EXPECT_EQ(sent["os"], "linux");
    EXPECT_EQ(sent["channel"], "demo");
    EXPECT_EQ(sent["query_time"], 1'700'000'000);
    EXPECT_EQ(sent["plat_version"], "1.2.3");
    // The digest runs over the values in parameter order with no separators, followed by the
    // signing key. The text begins with 10 and pack_id 7, giving "107", and its first literal ends
    // with plat_version 1.2.3. The time, two zeros and an empty custom value come next. lang
    // follows sign in the request and is not part of the digest.
    const std::string expected = core::CodecUtils::Md5String(
        std::string("107com.zelk.testdesktoplinuxdemo111.2.3") + "1700000000" + "0" + "0" + "" + SignKey);
    EXPECT_EQ(sent["sign"], expected);
}

TEST_F(RemoteConfig, ServerListsSplitAtCareerOrAtDoubleBars) {
    // The "?career=" marker wins over the bars: "A?career=B||C" is cut only at the marker, so
    // career becomes "B||C". With three parts the third goes to minigame, and a fourth, as in
    // "A||B||C||D", is dropped. An empty first part is accepted and stored as an empty string.
    const struct {
        const char* list;
        const char* versus;
        const char* career;
        const char* minigame;  // "kept": left as it was
    } rows[] = {
        {"A?career=B", "A", "B", "kept"},       {"A||B||C", "A", "B", "C"},
        {"A||B||C||D", "A", "B", "C"},          {"A?career=B||C", "A", "B||C", "kept"},
        {"A?career=B?career=C", "A", "B", "C"}, {"||B", "", "B", "kept"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        // Rows with three parts overwrite this value with "C", so it is put back each time;
        // otherwise a later two-part row would find "C" instead of "kept".
        ProjectConfig::SetConfig("minigame_server_list", "kept");
        WriteRemoteConfig({{"server_list", row.list}});
        auto task = NewTask(GatewayUrl());
        auto run = task->Run();
        RunUntilDoneOrPanel(run);
        ASSERT_TRUE(run.IsCompleted());
        // The default "?" keeps a key that was not stored apart from one stored empty, which
        // matters for the row "||B", where versus is "".
        EXPECT_EQ(ProjectConfig::GetConfig<std::string>("versus_server_list", "?"), row.versus);
        EXPECT_EQ(ProjectConfig::GetConfig<std::string>("server_list", "?"), row.versus);
        EXPECT_EQ(ProjectConfig::GetConfig<std::string>("career_server_list", "?"), row.career);
        EXPECT_EQ(ProjectConfig::GetConfig<std::string>("minigame_server_list", "?"), row.minigame);
    }
}

// Every answer that cannot be used fails the attempt; after three the failure panel tells
// that the server refused, with the support code (and the gateway's code when it gave one).
TEST_F(RemoteConfig, UnusableAnswersFailThreeAttemptsThenThePanelTellsTheServerRefused) {
    // The suffix tells the failures apart. E-201 carries the gateway's own non-zero code after the
    // slash, E-202/0 stands for an answer with code 0 but no data, and E-203 covers answers that
    // cannot be read, opened or used as a configuration.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* code;
    } rows[] = {
        {"code 5", [this] { gateway->SetGatewayCode(5); }, "(E-201/5)"},
        {"garbage", [this] { gateway->SetGatewayFault(devserver::GatewayFault::Garbage); }, "(E-203)"},
        {"no data", [this] { gateway->SetGatewayFault(devserver::GatewayFault::NoData); }, "(E-202/0)"},
        {"wrong key", [this] { gateway->SetGatewayFault(devserver::GatewayFault::WrongKey); }, "(E-203)"},
        {"one server",
         [this] {
             // With neither separator in the list there is no career part, and the whole
             // configuration is rejected rather than stored with one server.
             WriteRemoteConfig({{"server_list", "only-one"}});
         },
         "(E-203)"},
        {"no server list",
         [this] {
             WriteRemoteConfig({{"hot_fix", ""}});
         },
         "(E-203)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        panels.clear();
        // Code, fault and configuration go back to a working state before arrange breaks one of
        // them. Without this, code 5 from the first row would still be answered in the rows after
        // it.
        gateway->SetGatewayCode(0);
        gateway->SetGatewayFault(devserver::GatewayFault::None);
        WriteRemoteConfig({{"server_list", "a||b"}});
        row.arrange();
        // The gateway keeps counting through all rows, so the three attempts of one row are found
        // as a difference.
        const int before = gateway->GatewayRequestCount();
        auto task = NewTask(GatewayUrl());
        auto run = task->Run();
        RunUntilDoneOrPanel(run);
        EXPECT_FALSE(run.IsCompleted());  // never fails: it waits for the user
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_EQ(gateway->GatewayRequestCount() - before, 3);
        EXPECT_EQ(panels[0].Title, Buildin(BuildinTextId::Tips));
        // The server answered each time: its refusal is not told as a network failure.
        EXPECT_EQ(panels[0].Content, Buildin(BuildinTextId::ServerRefused) + row.code);
        // Drops the parentheses: "(E-201/5)" has 9 characters, and 7 of them from index 1 give
        // "E-201/5". The panel carries the bare code separately from its text.
        EXPECT_EQ(panels[0].SupportCode, std::string(row.code).substr(1, std::strlen(row.code) - 2));
        EXPECT_EQ(panels[0].ConfirmBtnContent, Buildin(BuildinTextId::BtnRetry));
        EXPECT_EQ(panels[0].CancelBtnContent, Buildin(BuildinTextId::BtnCancel));
    }
}

// Answers made to break the client: a code beyond int (4294967296 once wrapped to 0,
// success) and a configuration nested 65,535 deep (once overflowed the stack in the log
// line's dump). Each is a bad answer: three failed attempts, then the retry panel.
TEST_F(RemoteConfig, HostileAnswersAreBadAnswers) {
    const std::string config = R"({"server_list":"a||b"})";
    // Sealed with the same key the task opens with, so deciphering succeeds and the rejection has
    // to come from the code or from the nesting.
    const auto sealed = [](const std::string& text) { return GatewayCipher::Seal(text, SecretKey); };
    const auto deep = [](const char* open, const char* close) {
        std::string text;
        for (int i = 0; i < 65535; ++i)
            text += open;
        for (int i = 0; i < 65535; ++i)
            text += close;
        return text;
    };
    // In the four code rows the data holds a usable list, so only the code can make the answer
    // bad. Cut to 32 bits, both 4294967296 and -4294967296 would leave 0 and pass for success,
    // while 2147483648 is one more than a 32-bit int can hold.
    const struct {
        const char* name;
        std::string answer;
    } rows[] = {
        {"code 2^32", R"({"code":4294967296,"data":")" + sealed(config) + R"("})"},
        {"code 2^31", R"({"code":2147483648,"data":")" + sealed(config) + R"("})"},
        {"code -2^32", R"({"code":-4294967296,"data":")" + sealed(config) + R"("})"},
        {"code 2^64 - 1", R"({"code":18446744073709551615,"data":")" + sealed(config) + R"("})"},
        {"configuration of 65,535 arrays", R"({"code":0,"data":")" + sealed(deep("[", "]")) + R"("})"},
        {"configuration of 65,535 objects",
         R"({"code":0,"data":")" + sealed(R"({"server_list":"a||b","x":)" + deep("{\"a\":", "}") + "}") +
             R"("})"},
    };
    // The handler reads the answer on a server thread while the test thread replaces it between
    // rows, hence the lock. Mutex and answer are declared before the server, so they are destroyed
    // after it.
    std::mutex mutex;
    std::string answer;
    core::test::LocalHttpServer hostile;
    hostile.Server().Post("/gateway", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        res.set_content(answer, "application/json");
    });
    hostile.Start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        panels.clear();
        {
            // The lock is released before the task starts. Held while frames run, it would block
            // the handler, and the task would get no answer at all.
            std::lock_guard lock(mutex);
            answer = row.answer;
        }
        auto task = NewTask(hostile.Url("/gateway"));
        auto run = task->Run();
        RunUntilDoneOrPanel(run);
        EXPECT_FALSE(run.IsCompleted());
        ASSERT_EQ(panels.size(), 1u);
        // An answer the launcher cannot take: the server's fault, never a success.
        EXPECT_EQ(panels[0].Content, Buildin(BuildinTextId::ServerRefused) + "(E-203)");
    }
}

TEST_F(RemoteConfig, NoAnswerShowsMinusOneAndCancelQuits) {
    // Nothing listens on this port, so the attempts end without any HTTP answer. That leads to the
    // network text with E-101 instead of the server-refused text, and three attempts with two
    // warnings each make the 6 expected below.
    auto task = NewTask("http://127.0.0.1:" + std::to_string(core::test::LocalHttpServer::ClosedPort()) +
                        "/game_gateway/api/gateway.php");
    auto run = task->Run();
    RunUntilDoneOrPanel(run);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].Content, Buildin(BuildinTextId::NetworkError) + "(E-101)");
    // Per failed attempt: the transport's outcome and the attempt's failure.
    EXPECT_EQ(LogsOfType(engine::LogType::Warning).size(), 6u);
    EXPECT_TRUE(Logged(engine::LogType::Warning, "gateway transport: no answer"));
    EXPECT_FALSE(engine::FrameLoop::QuitRequested());
    panels[0].CancelAction();
    EXPECT_TRUE(engine::FrameLoop::QuitRequested());
    // Cancelling asks the frame loop to quit but gives the task no result; it stays pending.
    EXPECT_FALSE(run.IsCompleted());
}

TEST_F(RemoteConfig, ConfirmRunsThreeNewAttemptsWithANewTimeAndSignatureThenSucceeds) {
    gateway->SetGatewayCode(5);
    auto task = NewTask(GatewayUrl());
    auto run = task->Run();
    RunUntilDoneOrPanel(run);
    ASSERT_EQ(panels.size(), 1u);
    auto first = gateway->GatewayRequests();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], first[1]);  // one series sends the same request three times
    EXPECT_EQ(first[1], first[2]);

    // Moves the device clock from 1,700,000,000 to 1,700,000,042, so the next series must show
    // whether it reads the time anew.
    DeviceSeconds() += 42;
    // The callback is copied out first because clearing panels destroys the entry that holds it.
    // The clearing itself is needed, or the following wait would end at once on the old panel.
    auto again = panels[0].ConfirmAction;
    panels.clear();
    again();
    RunUntilDoneOrPanel(run);
    ASSERT_EQ(panels.size(), 1u);
    // The gateway's list keeps growing: entries 0 to 2 belong to the first series and 3 to 5 to
    // the second. Entry 3 is therefore the first request made after the retry.
    const auto second = gateway->GatewayRequests();
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(second[3]["query_time"], 1'700'000'042);
    EXPECT_NE(second[3]["sign"], first[0]["sign"]);
    EXPECT_EQ(second[3]["sign"], devserver::DevServer::ExpectedSign(second[3], SignKey));

    gateway->SetGatewayCode(0);  // the third series gets through
    // The old panel is still in panels here, which is why the next line waits for completion alone
    // instead of using RunUntilDoneOrPanel.
    panels[0].ConfirmAction();
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    EXPECT_TRUE(run.Get());
    // Six refused requests and one accepted: a series ends with its first success and does not use
    // up its three attempts.
    EXPECT_EQ(gateway->GatewayRequestCount(), 7);
}

TEST_F(RemoteConfig, AWrongSigningKeyIsRefusedByTheGateway) {
    auto task = std::make_shared<RequestRemoteProjectConfigNew>("[远端配置]", GatewayUrl(), SecretKey,
                                                                "another-signing-key-of-30-char");
    // The gateway answers a signature it cannot match with its code 3, which shows up after the
    // slash in E-201/3.
    auto run = task->Run();
    RunUntilDoneOrPanel(run);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].Content, Buildin(BuildinTextId::ServerRefused) + "(E-201/3)");
}

// The older form: one GET with a signed query; the whole answer is the configuration.
TEST_F(RemoteConfig, OldFormSignsItsQueryAndStoresTheWholeAnswer) {
    ProjectConfig::SetConfig("publish_id", "pub");
    ProjectConfig::SetConfig("game_major_version", "2.0.1");
    core::test::LocalHttpServer old;
    std::string target;
    old.Server().Get("/config", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content(R"({"code":0,"server_list":"x||y","force_update":""})", "application/json");
    });
    old.Start();
    auto task = std::make_shared<RequestRemoteProjectConfig>(old.Url("/config"), SignKey);
    // A fixed time makes the complete URL predictable. The digest covers platform, os, channel,
    // game version and time, then the key; publish and the parameters after sign stay outside it.
    const std::string url = task->BuildUrl(1234);
    const std::string sign = core::CodecUtils::Md5String(std::string("desktoplinuxdemo2.0.11234") + SignKey);
    EXPECT_EQ(url,
              old.Url("/config") +
                  "?publish=pub&platform=desktop&os=linux&channel=demo&game_version=2.0.1&time=1234&sign=" +
                  sign + "&develop=0&app_version=1.2.3&identifier=com.zelk.test&force_white_list=0");
    auto run = task->Run();
    ASSERT_TRUE(FramesUntil([&] { return run.IsCompleted(); }));
    EXPECT_TRUE(run.Get());
    // The run is not given the time 1234, so only the part of the target before time and sign is
    // compared.
    EXPECT_TRUE(target.starts_with("/config?publish=pub&platform=desktop"));
    EXPECT_EQ(ProjectConfig::GetConfig<std::string>("career_server_list", ""), "y");
    // The default is -1, so reading 0 proves that even the answer's code was stored as a
    // configuration value.
    EXPECT_EQ(ProjectConfig::GetConfig<int32_t>("code", -1), 0);
}

// The gateway over TLS: a certificate the client does not trust fails every attempt; the
// build setting "HttpCaFile" makes it trusted. Verification is never switched off.
TEST_F(RemoteConfig, TheGatewayOverTlsIsVerified) {
    core::test::TestCertificate certificate;
    core::test::ScratchDir::WriteAll((root / "tls.json").string(), R"({"server_list":"a||b"})");
    // A second gateway with the same keys and a list that splits, so that the certificate is the
    // only thing that can make the first run fail.
    devserver::DevServer::Options options;
    options.configFile = root / "tls.json";
    options.secretKey = SecretKey;
    options.signKey = SignKey;
    options.certFile = certificate.CertPath();
    options.keyFile = certificate.KeyPath();
    devserver::DevServer tls(options);
    tls.Start();
    const std::string url =
        "https://localhost:" + std::to_string(tls.Port()) + "/game_gateway/api/gateway.php";

    auto untrusted = NewTask(url);
    auto first = untrusted->Run();
    RunUntilDoneOrPanel(first);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].Content, Buildin(BuildinTextId::NetworkError) + "(E-101)");
    EXPECT_EQ(tls.GatewayRequestCount(), 0);  // no request got past the handshake

    // Set between the two runs. The first task is still waiting at its panel, so a new one is
    // created to connect with the setting in place.
    core::BuildSettings::Set("HttpCaFile", certificate.CertPath());
    panels.clear();
    auto trusted = NewTask(url);
    auto second = trusted->Run();
    RunUntilDoneOrPanel(second);
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_TRUE(second.Get());
    EXPECT_EQ(tls.GatewayRequestCount(), 1);
    // The setting is global to the process; left in place it would reach the tests that run after
    // this one.
    core::BuildSettings::Clear();
}

TEST(GatewayCipher, OpensWhatItSealsAndRefusesAnythingElse) {
    const std::string text = R"({"a":"配置","n":1})";
    EXPECT_EQ(GatewayCipher::Open(GatewayCipher::Seal(text, "k"), "k"), text);
    // The box carries no authentication of its own: a wrong password is refused by the
    // cipher's padding check, which a random IV passes about once in 256 tries. It never
    // gives back the text, and nearly always throws.
    int refused = 0;
    // At one chance in 256, 64 tries let about 0.25 wrong passwords through the padding check on
    // average. Asking for at least 56 refusals leaves room for eight. When Open does not throw,
    // the result must still differ from the text.
    for (int i = 0; i < 64; ++i) {
        try {
            EXPECT_NE(GatewayCipher::Open(GatewayCipher::Seal(text, "k"), "other"), text);
        } catch (const std::exception&) {
            ++refused;
        }
    }
    EXPECT_GE(refused, 56);
    EXPECT_ANY_THROW(GatewayCipher::Open("not base64!", "k"));
    EXPECT_ANY_THROW(GatewayCipher::Open("", "k"));

    // nullopt marks text the decoder must refuse, which differs from "" decoding to zero bytes.
    // "Zg==" carries 6 bits from Z (25) and 2 from g (32), together 01100110, the letter f.
    // Refused are a length that is not a multiple of four, a lone character before the padding,
    // padding anywhere but at the end, a line break and the "-" of the URL alphabet.
    const struct {
        const char* text;
        std::optional<std::string> bytes;
    } rows[] = {{"", ""},
                {"Zg==", "f"},
                {"Zm8=", "fo"},
                {"Zm9v", "foo"},
                {"Zm9vYmFy", "foobar"},
                {"Zg=", std::nullopt},
                {"Z===", std::nullopt},
                {"Zg==Zg==", std::nullopt},
                {"Zm9v\n", std::nullopt},
                {"Zm-v", std::nullopt},
                {"=Zm9", std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto bytes = GatewayCipher::DecodeBase64(row.text);
        // An ASSERT, because the comparison below dereferences row.bytes whenever the decoder
        // returned something.
        ASSERT_EQ(bytes.has_value(), row.bytes.has_value());
        if (bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *row.bytes);
        }
    }
}

}  // namespace
}  // namespace zelk::client::test
