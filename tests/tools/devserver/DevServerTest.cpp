#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/fsm/launch/detail/GatewayCipher.h"
#include "support/ScratchDir.h"
#include "support/TestCertificate.h"
#include "testkit/ChildProcess.h"
#include "tools/devserver/DevServer.h"

namespace devserver {
namespace {

using zelk::core::test::ScratchDir;

constexpr const char* kSecret = "test-cipher-key-21chr";
constexpr const char* kSign = "test-signing-key-of-30-chars!!";

class DevServerTest : public ::testing::Test {
protected:
    DevServer::Options Options() const {
        DevServer::Options o;
        o.configFile = dir.Path() / "remote.json";
        o.contentDir = dir.Path() / "content";
        o.uploadDir = dir.Path() / "uploads";
        o.secretKey = kSecret;
        o.signKey = kSign;
        return o;
    }
    void SetUp() override {
        std::filesystem::create_directories(dir.Path() / "content" / "pkg");
        ScratchDir::WriteAll(dir.File("content/pkg/version.txt"), "42");
        ScratchDir::WriteAll(dir.File("secret.txt"), "outside");
        ScratchDir::WriteAll(dir.File("remote.json"), R"({"server_list":"a||b","hot_fix":"http://x/"})");
    }
    static std::string Body(nlohmann::ordered_json params, const char* key = kSecret) {
        params["sign"] = DevServer::ExpectedSign(params, kSign);
        return nlohmann::ordered_json{
            {"version", 1}, {"proj_id", 10}, {"param", GatewayCipher::Seal(params.dump(), key)}}
            .dump();
    }
    static nlohmann::ordered_json Params() {
        return {{"proj_id", 10},
                {"pack_id", 1},
                {"package_name", "com.zelk.game"},
                {"platform", "desktop"},
                {"os", "linux"},
                {"channel", "demo"},
                {"game_version", "1"},
                {"app_version", "1"},
                {"plat_version", "1.0.0"},
                {"query_time", 1700000000},
                {"force_white_list", 0},
                {"develop", 0},
                {"custom", ""}};
    }
    ScratchDir dir;
};

TEST_F(DevServerTest, GatewayAnswersTheEncipheredConfigurationOrTheCodeOfARefusal) {
    DevServer server(Options());
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    const auto post = [&](const std::string& body) {
        auto res = client.Post("/game_gateway/api/gateway.php", body, "application/json");
        EXPECT_TRUE(res);
        return res ? nlohmann::ordered_json::parse(res->body) : nlohmann::ordered_json();
    };
    const auto ok = post(Body(Params()));
    ASSERT_EQ(ok["code"], 0);
    EXPECT_EQ(nlohmann::json::parse(GatewayCipher::Open(ok["data"].get<std::string>(), kSecret))["hot_fix"],
              "http://x/");
    EXPECT_EQ(server.GatewayRequests().at(0)["channel"], "demo");

    auto tampered = nlohmann::ordered_json::parse(Body(Params()));
    auto params =
        nlohmann::ordered_json::parse(GatewayCipher::Open(tampered["param"].get<std::string>(), kSecret));
    params["channel"] = "other";  // the signature no longer matches
    tampered["param"] = GatewayCipher::Seal(params.dump(), kSecret);
    EXPECT_EQ(post(tampered.dump())["code"], 3);
    EXPECT_EQ(post(Body(Params(), "another-key-of-21-chr"))["code"], 2);
    EXPECT_EQ(post("not json")["code"], 1);
    EXPECT_EQ(post(R"({"version":1})")["code"], 1);

    server.SetGatewayCode(5);
    EXPECT_EQ(post(Body(Params())), (nlohmann::ordered_json{{"code", 5}}));
    server.SetGatewayCode(0);
    server.SetGatewayFault(GatewayFault::NoData);
    EXPECT_FALSE(post(Body(Params())).contains("data"));
    EXPECT_EQ(server.GatewayRequestCount(), 7);
}

TEST_F(DevServerTest, ServesContentStoresUploadsAndTellsTheTime) {
    DevServer server(Options());
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    auto version = client.Get("/pkg/version.txt");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, "42");
    auto outside = client.Get("/../secret.txt");
    ASSERT_TRUE(outside);
    EXPECT_NE(outside->status, 200);
    EXPECT_EQ(client.Get("/pkg/missing")->status, 404);

    auto upload = client.Post("/upload.php", std::string("PK\x03\x04zip bytes", 13), "application/zip");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 200);
    EXPECT_EQ(ScratchDir::ReadText(dir.File("uploads/upload-1.zip")), std::string("PK\x03\x04zip bytes", 13));
    ASSERT_EQ(client.Post("/upload.php", "plain log", "text/plain")->status, 200);
    EXPECT_EQ(ScratchDir::ReadText(dir.File("uploads/upload-2.log")), "plain log");

    auto time = client.Get("/time");
    ASSERT_TRUE(time);
    const long long ms = std::stoll(time->body);
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    EXPECT_LT(std::llabs(now - ms), 5000);
}

// A client resumes a partial download with "Range" and "If-Range: <the ETag it started
// with>": the rest of the same file (206), or the whole file once it is another (200). The
// slow answers (--content-rate) are cut the same way.
TEST_F(DevServerTest, FileAnswersCarryAStrongETagAndARangeIsHonouredOnlyForThatETag) {
    ScratchDir::WriteAll(dir.File("content/pkg/data.bin"), "0123456789");
    for (const int rate : {0, 4096}) {
        SCOPED_TRACE(rate);
        auto options = Options();
        options.contentRate = rate;
        DevServer server(options);
        server.Start();
        httplib::Client client("127.0.0.1", server.Port());
        const auto whole = client.Get("/pkg/data.bin");
        ASSERT_TRUE(whole);
        const std::string etag = whole->get_header_value("ETag");
        EXPECT_EQ(etag.size(), 34u) << etag;  // a quoted MD5
        EXPECT_EQ(etag.front(), '"');
        const struct {
            httplib::Headers headers;
            int status;
            const char* body;
        } rows[] = {
            {{{"Range", "bytes=6-"}}, 206, "6789"},
            {{{"Range", "bytes=6-"}, {"If-Range", etag}}, 206, "6789"},
            {{{"Range", "bytes=6-"}, {"If-Range", "\"another\""}}, 200, "0123456789"},
        };
        for (const auto& row : rows) {
            auto res = client.Get("/pkg/data.bin", row.headers);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, row.status);
            EXPECT_EQ(res->body, row.body);
            EXPECT_EQ(res->get_header_value("ETag"), etag);
        }
    }
}

TEST_F(DevServerTest, ServesHttpsWithTheGivenCertificate) {
    zelk::core::test::TestCertificate certificate;
    auto options = Options();
    options.certFile = certificate.CertPath();
    options.keyFile = certificate.KeyPath();
    DevServer server(options);
    server.Start();
    EXPECT_TRUE(server.Url("/").starts_with("https://127.0.0.1:"));
    httplib::SSLClient client("localhost", server.Port());
    client.set_ca_cert_path(certificate.CertPath().c_str());
    client.enable_server_certificate_verification(true);
    auto res = client.Get("/pkg/version.txt");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->body, "42");

    httplib::SSLClient untrusting("localhost", server.Port());
    untrusting.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusting.Get("/pkg/version.txt"));  // not trusted without the CA
}

TEST(DevServerCommandLine, HelpUsageErrorsAndStartFailures) {
    using zelk::core::test::ChildProcess;
    ChildProcess help(ZELK_DEVSERVER_BIN, {"--help"});
    EXPECT_EQ(help.Wait(20), 0);
    for (const char* part :
         {"/game_gateway/api/gateway.php", "/upload.php", "/time", "--cert", "--code", "--fault"}) {
        EXPECT_NE(help.Stdout().find(part), std::string::npos) << part;
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bogus", "x"}, {"--port"}, {"--port", "http"}, {"--config", "c.json"}, {"--fault", "x"}}) {
        ChildProcess p(ZELK_DEVSERVER_BIN, args);
        EXPECT_EQ(p.Wait(20), 2) << args[0];
        EXPECT_TRUE(p.Stderr().starts_with("zelk-devserver: ")) << p.Stderr();
    }
    ScratchDir dir;
    ScratchDir::WriteAll(dir.File("settings.json"), R"({"DesKey":"x"})");
    ChildProcess noKeys(ZELK_DEVSERVER_BIN,
                        {"--config", dir.File("c.json"), "--build-settings", dir.File("settings.json")});
    EXPECT_EQ(noKeys.Wait(20), 1);
    EXPECT_NE(noKeys.Stderr().find("RemoteConfigSecretKey"), std::string::npos);
}

}  // namespace
}  // namespace devserver
