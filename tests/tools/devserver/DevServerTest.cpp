/*
 * Exercises a development HTTP server from outside, as its clients see it: first in process
 * through a real socket, then as a child process judged by exit codes and output. The fixture lays
 * out a scratch folder, and the in-process tests build a server from options that point into it,
 * start it and send requests with an httplib client. Gateway requests are signed first and
 * enciphered second, so a test can break one layer and expect that layer's code. Options are
 * copied into a server when it is built, so limits, rates and certificates have to be set before
 * that.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <signal.h>

#include <algorithm>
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

// The wrong key used in the gateway test has the same 21 characters of length as this one, so that
// refusal comes from the key's value and not from its size.
constexpr const char* kSecret = "test-cipher-key-21chr";
constexpr const char* kSign = "test-signing-key-of-30-chars!!";

// Holds the scratch folder and the builders for valid requests. Tests start from a request that
// would be accepted and change one thing, so the resulting code can be traced to that change.
class DevServerTest : public ::testing::Test {
protected:
    // Returns a fresh value on each call, so a test may adjust its copy without touching the
    // others. The upload folder is only named here and not created, which lets the upload test use
    // its absence as proof that nothing was stored.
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
        // Lies beside the content folder, not in it. Its text is what the path and link tests look
        // for in answers, so it must not occur in a served file.
        ScratchDir::WriteAll(dir.File("secret.txt"), "outside");
        ScratchDir::WriteAll(dir.File("remote.json"), R"({"server_list":"a||b","hot_fix":"http://x/"})");
    }
    // Takes the parameters by value because it adds the signature to them. The key argument
    // changes only the enciphering; the signature is made with kSign whatever key is passed.
    static std::string Body(nlohmann::ordered_json params, const char* key = kSecret) {
        // The right side of an assignment is evaluated first, so the signature covers the
        // parameters while they have no "sign" member yet. Callers should pass parameters without
        // one.
        params["sign"] = DevServer::ExpectedSign(params, kSign);
        return nlohmann::ordered_json{
            {"version", 1}, {"proj_id", 10}, {"param", GatewayCipher::Seal(params.dump(), key)}}
            .dump();
    }
    // The ordered JSON type keeps the members in the order written here when they are dumped.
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
    // The gateway's answer to `body`: always 200 with a JSON body (null when it is not).
    static nlohmann::ordered_json PostGateway(httplib::Client& client, const std::string& body) {
        auto res = client.Post("/game_gateway/api/gateway.php", body, "application/json");
        // EXPECT is used because ASSERT can only return from a void function. The checks below
        // therefore guard against an empty result themselves, and -1 is printed when no answer
        // came.
        EXPECT_TRUE(res);
        EXPECT_TRUE(res && res->status == 200) << (res ? res->status : -1);
        // With the last argument false, parse returns a discarded value for malformed text instead
        // of throwing. An exchange that failed altogether gives a null value.
        return res ? nlohmann::ordered_json::parse(res->body, nullptr, false) : nlohmann::ordered_json();
    }
    ScratchDir dir;
};

TEST_F(DevServerTest, GatewayAnswersTheEncipheredConfigurationOrTheCodeOfARefusal) {
    DevServer server(Options());
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    const auto post = [&](const std::string& body) { return PostGateway(client, body); };
    const auto ok = post(Body(Params()));
    ASSERT_EQ(ok["code"], 0);
    // Opening the data with the shared key and finding the value SetUp wrote shows that the
    // configuration file made the whole trip.
    EXPECT_EQ(nlohmann::json::parse(GatewayCipher::Open(ok["data"].get<std::string>(), kSecret))["hot_fix"],
              "http://x/");
    EXPECT_EQ(server.GatewayRequests().at(0)["channel"], "demo");

    // Unpacks a valid request, edits it and seals it again with the right key. Deciphering then
    // succeeds and only the old signature is wrong, which gives 3 and not 2.
    auto tampered = nlohmann::ordered_json::parse(Body(Params()));
    auto params =
        nlohmann::ordered_json::parse(GatewayCipher::Open(tampered["param"].get<std::string>(), kSecret));
    params["channel"] = "other";  // the signature no longer matches
    tampered["param"] = GatewayCipher::Seal(params.dump(), kSecret);
    EXPECT_EQ(post(tampered.dump())["code"], 3);
    // The parameters inside are correctly signed, but the server cannot open them with its own
    // key, so the answer is 2 before the signature matters.
    EXPECT_EQ(post(Body(Params(), "another-key-of-21-chr"))["code"], 2);
    EXPECT_EQ(post("not json")["code"], 1);
    // This body is valid JSON but has no "param", and shares code 1 with text that is not JSON at
    // all.
    EXPECT_EQ(post(R"({"version":1})")["code"], 1);

    server.SetGatewayCode(5);
    // Compares the whole object, so a forced code must come alone, without data or other members,
    // even for a valid request.
    EXPECT_EQ(post(Body(Params())), (nlohmann::ordered_json{{"code", 5}}));
    // The forced code has to be cleared first: its answer has no data either, so the next check
    // would pass without the fault doing anything.
    server.SetGatewayCode(0);
    server.SetGatewayFault(GatewayFault::NoData);
    EXPECT_FALSE(post(Body(Params())).contains("data"));
    // Counts the posts above: one accepted, four refused, one with the forced code and one with
    // the fault. Refused requests count too.
    EXPECT_EQ(server.GatewayRequestCount(), 7);
}

TEST_F(DevServerTest, ServesContentStoresUploadsAndTellsTheTime) {
    DevServer server(Options());
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    auto version = client.Get("/pkg/version.txt");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, "42");
    // The file exists directly above the content folder, so a 200 here would mean that the path
    // had climbed out.
    auto outside = client.Get("/../secret.txt");
    ASSERT_TRUE(outside);
    EXPECT_NE(outside->status, 200);
    EXPECT_EQ(client.Get("/pkg/missing")->status, 404);

    // The length is given so that the body is exactly 13 bytes: two letters, two control bytes and
    // nine characters of text. The "z" is no hex digit, so it ends the escape before it.
    auto upload = client.Post("/upload.php", std::string("PK\x03\x04zip bytes", 13), "application/zip");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 200);
    EXPECT_EQ(ScratchDir::ReadText(dir.File("uploads/upload-1.zip")), std::string("PK\x03\x04zip bytes", 13));
    ASSERT_EQ(client.Post("/upload.php", "plain log", "text/plain")->status, 200);
    // The number runs on across content types, from upload-1.zip to upload-2.log, while the
    // extension follows the kind of upload.
    EXPECT_EQ(ScratchDir::ReadText(dir.File("uploads/upload-2.log")), "plain log");

    auto time = client.Get("/time");
    ASSERT_TRUE(time);
    const long long ms = std::stoll(time->body);
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // The body is milliseconds since the Unix epoch. Five seconds either way leaves room for a
    // slow machine.
    EXPECT_LT(std::llabs(now - ms), 5000);
}

// A client resumes a partial download with "Range" and "If-Range: <the ETag it started
// with>": the rest of the same file (206), or the whole file once it is another (200). The
// slow answers (--content-rate) are cut the same way.
TEST_F(DevServerTest, FileAnswersCarryAStrongETagAndARangeIsHonouredOnlyForThatETag) {
    ScratchDir::WriteAll(dir.File("content/pkg/data.bin"), "0123456789");
    // Runs the same checks at both rates with a new server each time, because the rate is part of
    // the options.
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
        // 32 hexadecimal digits and two quotes make 34. The quotes belong to the value and must be
        // sent back in If-Range as they are.
        EXPECT_EQ(etag.size(), 34u) << etag;  // a quoted MD5
        EXPECT_EQ(etag.front(), '"');
        // The file has ten bytes, so a range from offset 6 leaves "6789". With a tag that does not
        // match, the range is ignored and all ten bytes come with 200; a client that appended them
        // to its partial file would corrupt it.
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
            // Partial answers must carry the tag of the whole file, or a client could not resume a
            // second time.
            EXPECT_EQ(res->get_header_value("ETag"), etag);
        }
    }
}

// A web page whose name was re-pointed at 127.0.0.1 sends its own name as the Host: the
// server answers 421 to every name but its own, on every route.
TEST_F(DevServerTest, AnswersOnlyRequestsThatNameTheLoopbackHost) {
    DevServer server(Options());
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    const std::string port = std::to_string(server.Port());
    // The accepted rows show that the port may be left out and that case does not matter. The
    // refused ones begin with an accepted name and then go on, so a comparison by prefix would let
    // them through.
    const struct {
        std::string host;
        int status;
    } rows[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost", 200},
        {"[::1]:" + port, 200},
        {"evil.example:" + port, 421},
        {"127.0.0.1.evil.example:" + port, 421},
        {"localhost.evil.example", 421},
        {"localhost:1", 421},  // another port
        {"[::1]evil", 421},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        auto res = client.Get("/pkg/version.txt", {{"Host", row.host}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, row.status);
        // Compares two conditions: the file's text must come with a 200 and must not come with a
        // refusal.
        EXPECT_EQ(res->body == "42", row.status == 200);
    }
    // The body is a valid, signed request, so only the Host can be the reason for the 421. The
    // count of zero below shows that it never reached the gateway's own handling.
    auto gateway = client.Post("/game_gateway/api/gateway.php", {{"Host", "evil.example"}}, Body(Params()),
                               "application/json");
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->status, 421);
    EXPECT_EQ(server.GatewayRequestCount(), 0);
}

// Uploads are bounded in size (checked on the declared length, before the body is read)
// and in number; a body of unknown length is never read.
TEST_F(DevServerTest, UploadsAreBoundedInSizeAndCount) {
    auto options = Options();
    options.maxUploadBytes = 1000;
    options.maxUploads = 2;
    DevServer server(options);
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    const auto upload = [&](const std::string& body) {
        auto res = client.Post("/upload.php", body, "text/plain");
        return res ? res->status : -1;
    };
    // One byte over the limit. The 1000-byte upload further down is accepted, so the limit itself
    // is still allowed.
    EXPECT_EQ(upload(std::string(1001, 'x')), 413);
    // A content provider without a length makes httplib send the body chunked, with no
    // Content-Length for the server to check.
    auto chunked = client.Post(
        "/upload.php",
        [](std::size_t offset, httplib::DataSink& sink) {
            // Sends 1000 bytes at offsets 0, 1000, 2000 and 3000, then ends the body at 4000.
            if (offset < 4000)
                sink.write(std::string(1000, 'c').data(), 1000);
            else
                sink.done();
            return true;
        },
        "text/plain");
    // The server answers before it reads the body and closes the connection: the client
    // sees the 411 or, when it was still sending, a connection closed under its write.
    if (chunked) {
        EXPECT_EQ(chunked->status, 411);
    } else {
        EXPECT_TRUE(chunked.error() == httplib::Error::Write || chunked.error() == httplib::Error::Read)
            << httplib::to_string(chunked.error());
    }
    // The two refusals must not use up a number or a place either: the next upload is stored as
    // upload-1, and two still fit.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "uploads"));  // nothing stored

    EXPECT_EQ(upload(std::string(1000, 'a')), 200);
    EXPECT_EQ(upload("b"), 200);
    // A single byte is far below the size limit, so 507 can only come from the two files already
    // stored.
    EXPECT_EQ(upload("c"), 507);
    EXPECT_EQ(ScratchDir::ReadText(dir.File("uploads/upload-1.log")), std::string(1000, 'a'));
    EXPECT_EQ(ScratchDir::ReadText(dir.File("uploads/upload-2.log")), "b");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "uploads/upload-3.log"));
}

// A link below the content folder is served while it stays inside; one that leads out
// (to a file or through a folder) is 404.
TEST_F(DevServerTest, LinksThatLeaveTheContentFolderAreNotServed) {
    namespace fs = std::filesystem;
    fs::create_symlink(dir.Path() / "secret.txt", dir.Path() / "content/pkg/leak.txt");
    // This link leads to the scratch folder itself, which contains both secret.txt and the content
    // folder. That is why the third path below can go through the link, back into content and out
    // again.
    fs::create_directory_symlink(dir.Path(), dir.Path() / "content/up");
    // A relative target is resolved from the link's own folder, so this one stays within pkg.
    fs::create_symlink("version.txt", dir.Path() / "content/pkg/alias.txt");
    DevServer server(Options());
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    for (const char* path : {"/pkg/leak.txt", "/up/secret.txt", "/up/content/../secret.txt"}) {
        SCOPED_TRACE(path);
        auto res = client.Get(path);
        ASSERT_TRUE(res);
        EXPECT_NE(res->status, 200);
        // Checks the body as well as the status, so an error page that quoted the file would fail
        // too.
        EXPECT_EQ(res->body.find("outside"), std::string::npos);
    }
    auto inside = client.Get("/pkg/alias.txt");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200);
    EXPECT_EQ(inside->body, "42");
}

// Hostile gateway bodies get the gateway's own codes, never a crash or a bare 500: a
// parameter document nested 131,071 deep (it overflowed a server thread's stack), a body
// nested as deep, and a signature that is not text.
TEST_F(DevServerTest, HostileGatewayRequestsGetTheDocumentedCodes) {
    DevServer server(Options());
    server.Start();
    httplib::Client client("127.0.0.1", server.Port());
    const auto post = [&](const std::string& body) { return PostGateway(client, body); };
    const std::string deep = std::string(131071, '[') + std::string(131071, ']');
    // Seals raw text without a signature, since these documents are not meant to pass through the
    // JSON builder that Body uses.
    const auto sealed = [&](const std::string& params) {
        return nlohmann::ordered_json{
            {"version", 1}, {"proj_id", 10}, {"param", GatewayCipher::Seal(params, kSecret)}}
            .dump();
    };
    // Too deep a document gets the same code as one that cannot be deciphered, whether the nesting
    // starts at the top or inside a member.
    EXPECT_EQ(post(sealed(deep))["code"], 2);
    EXPECT_EQ(post(sealed(R"({"custom":)" + deep + "}"))["code"], 2);
    // Here the nesting is in the outer body. "param" is present, so code 1 is not due to its
    // absence.
    EXPECT_EQ(post(R"({"param":"x","pad":)" + deep + "}")["code"], 1);
    // A signature of the wrong type, a number or null, counts as one that does not match.
    EXPECT_EQ(post(sealed(R"({"sign":5})"))["code"], 3);
    EXPECT_EQ(post(sealed(R"({"sign":null,"proj_id":10})"))["code"], 3);
    // Strings may hold brackets: only structure counts.
    auto params = Params();
    // A depth check that counted brackets without skipping strings would see 100 levels here and
    // refuse a valid request.
    params["custom"] = std::string(100, '[');
    EXPECT_EQ(post(Body(params))["code"], 0);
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

    // Differs from the first client only in lacking the CA file, so its failure shows that the
    // first one's success depended on it.
    httplib::SSLClient untrusting("localhost", server.Port());
    untrusting.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusting.Get("/pkg/version.txt"));  // not trusted without the CA
}

// Tells the exit codes apart: 0 for help, 2 for a command line that cannot be used, and 1 for a
// valid one whose start fails.
TEST(DevServerCommandLine, HelpUsageErrorsAndStartFailures) {
    using zelk::core::test::ChildProcess;
    ChildProcess help(ZELK_DEVSERVER_BIN, {"--help"});
    EXPECT_EQ(help.Wait(20), 0);
    for (const char* part : {"/game_gateway/api/gateway.php", "/upload.php", "/time", "--cert", "--code",
                             "--fault", "--max-upload-bytes", "--max-uploads", "--verbose", "Host"}) {
        EXPECT_NE(help.Stdout().find(part), std::string::npos) << part;
    }
    // Covers an unknown option, a missing value, values that are not numbers or not allowed, and
    // --config given by itself.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--bogus", "x"},
                                               {"--port"},
                                               {"--port", "http"},
                                               {"--config", "c.json"},
                                               {"--fault", "x"},
                                               {"--max-upload-bytes", "0"},
                                               {"--max-uploads", "many"}}) {
        ChildProcess p(ZELK_DEVSERVER_BIN, args);
        EXPECT_EQ(p.Wait(20), 2) << args[0];
        EXPECT_TRUE(p.Stderr().starts_with("zelk-devserver: ")) << p.Stderr();
    }
    ScratchDir dir;
    // Valid JSON without the gateway keys. The configuration file is not written either, yet the
    // message has to name the missing key.
    ScratchDir::WriteAll(dir.File("settings.json"), R"({"DesKey":"x"})");
    ChildProcess noKeys(ZELK_DEVSERVER_BIN,
                        {"--config", dir.File("c.json"), "--build-settings", dir.File("settings.json")});
    EXPECT_EQ(noKeys.Wait(20), 1);
    EXPECT_NE(noKeys.Stderr().find("RemoteConfigSecretKey"), std::string::npos);
}

// --verbose: one line for each request with its method, path, status, bytes and time.
TEST(DevServerCommandLine, VerboseLogsEveryRequest) {
    using zelk::core::test::ChildProcess;
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path() / "content" / "pkg");
    ScratchDir::WriteAll(dir.File("content/pkg/version.txt"), "42");
    // The two constants are pasted between raw strings without escaping, so they must not contain
    // quotes or backslashes.
    ScratchDir::WriteAll(dir.File("settings.json"), std::string(R"({"RemoteConfigSecretKey":")") + kSecret +
                                                        R"(","RemoteConfigSignKey":")" + kSign + R"("})");
    // Port 0 lets the system choose a free port, so the test has to learn it from the server's
    // output.
    ChildProcess server(ZELK_DEVSERVER_BIN,
                        {"--config", dir.File("c.json"), "--build-settings", dir.File("settings.json"),
                         "--port", "0", "--content", dir.File("content"), "--verbose"});
    ASSERT_TRUE(server.WaitForOutput("listening on", 20)) << server.Stderr();
    const std::string out = server.Stdout();
    // The last colon is the one before the port, past the one in the scheme. stoi stops at the
    // first character after the digits.
    const auto colon = out.rfind(':');
    ASSERT_NE(colon, std::string::npos) << out;
    httplib::Client client("127.0.0.1", std::stoi(out.substr(colon + 1)));
    // These assertions require only that an answer arrived; a 404 or 503 passes here and is
    // checked in the log.
    ASSERT_TRUE(client.Get("/pkg/version.txt"));
    ASSERT_TRUE(client.Get("/pkg/missing.txt"));
    ASSERT_TRUE(client.Post("/upload.php", "log", "text/plain"));  // no --uploads: 503
    // Waiting for the exit before reading the log ensures that all lines have been written. Exit
    // code 0 also requires that the server handles the signal and shuts down in order.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20), 0);
    const std::string log = server.Stderr();
    for (const char* line :
         {"zelk-devserver: GET /pkg/version.txt 200 2 bytes ", "zelk-devserver: GET /pkg/missing.txt 404 ",
          "zelk-devserver: POST /upload.php 503 "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // Three requests must give exactly three lines, so any other message on standard error fails
    // the test.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_NE(log.find(" ms\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace devserver
