/*
 * Exercises the engine's HTTP client over real local connections. A request completes only while
 * engine frames are running, so the tests pass their tasks to RunFrames, which steps the frame
 * loop until the result is there. The server records the last request, which lets a test compare
 * what was sent with what arrived. A derived fixture installs the client's factory in HttpUtils,
 * so that the gateway and webhook helpers are tested through the same client.
 */
#include "zelk/client/net/http/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/web/WebRequestManager.h"
#include "support/ClientEngineTest.h"
#include "support/CorruptInputs.h"
#include "support/FakeClock.h"
#include "support/HttpPolicyRoutes.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/TestCertificate.h"
#include "zelk/client/net/http/HttpClientFactory.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/net/http/HttpClientFactory.h"
#include "zelk/core/net/http/HttpUtils.h"
#include "zelk/core/utils/CodecUtils.h"

namespace zelk::client::net {
namespace {

using namespace std::chrono_literals;
using core::HttpRequestMessage;
using core::HttpResultPtr;
using core::test::LocalHttpServer;
using core::test::RecordingHttpServer;
using Json = nlohmann::ordered_json;

class EngineHttpClientTest : public engine::testing::EngineTest {
protected:
    static void SetUpTestSuite() {
        server = new RecordingHttpServer();
        server->Server().Post("/api", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"code":0})", "application/json");
        });
        server->Server().Post("/deep-api", [](const httplib::Request&, httplib::Response& res) {
            // Valid JSON, but nested 100000 arrays deep, which makes the parser give up. The
            // gateway failure test relies on this.
            res.set_content(R"({"code":0,"data":)" + core::test::NestedJsonArrays(100000) + "}",
                            "application/json");
        });
        core::test::AddPolicyRoutes(server->Server());
        server->Start();
    }
    static void TearDownTestSuite() { delete server; }
    void SetUp() override {
        EngineTest::SetUp();
        // Clears the recorded request, so an empty method in Last() means that nothing has arrived
        // during the current test.
        server->Forget();
    }
    void TearDown() override {
        // Ends requests a test has left running before the engine is torn down.
        engine::WebRequestManager::Instance().AbortAll();
        EngineTest::TearDown();
    }

    // Runs frames until the task completes, then returns its result (or rethrows).
    template <class T>
    static T RunFrames(async::Task<T> task) {
        // Real time, because the network needs it; the frame step below is just the time the
        // engine is told has passed.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!task.IsCompleted() && std::chrono::steady_clock::now() < deadline) {
            engine::FrameLoop::Step(0.016f);
            std::this_thread::sleep_for(1ms);
        }
        // An unfinished task is reported as an error here instead of being asked for a result it
        // does not have.
        if (!task.IsCompleted())
            throw std::runtime_error("the task did not complete within 10 s");
        return std::move(task).Get();
    }
    static std::string Url(std::string_view path) { return server->Url(path); }
    // An address where nothing listens, so the connection is refused quickly instead of running
    // into a time-out.
    static std::string ClosedUrl() {
        return "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/";
    }

    static inline RecordingHttpServer* server = nullptr;
    // A new client for each test, so a response limit set in one does not carry over to another.
    HttpClient client;
};

TEST_F(EngineHttpClientTest, ErrorStatusKeepsTheBodyReadable) {
    HttpResultPtr result = RunFrames(client.GetAsync(Url("/status/404")));
    EXPECT_FALSE(result->IsSuccess());
    EXPECT_EQ(result->StatusCode(), 404);
    // For an HTTP error the text is the status line, and the body and headers stay available
    // beside it.
    EXPECT_EQ(result->Error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(RunFrames(result->ReadAsStringAsync()), "status 404");
    EXPECT_EQ(result->Headers().at("x-reason"), std::vector<std::string>{"gone"});
}

TEST_F(EngineHttpClientTest, UnreachableHostShowsInTheResultAndJsonFails) {
    const std::string closed = ClosedUrl();
    // A failed connection does not fail the task: it ends normally with a result that holds the
    // error. Status 0 means that no HTTP answer was received.
    HttpResultPtr result = RunFrames(client.GetAsync(closed));
    EXPECT_FALSE(result->IsSuccess());
    EXPECT_EQ(result->StatusCode(), 0);
    EXPECT_EQ(RunFrames(result->ReadAsStringAsync()), "");
    // The body is empty, and empty text is not valid JSON, so parsing throws although fetching did
    // not.
    EXPECT_THROW(RunFrames(result->ReadAsJsonAsync()), core::FormatException);
    // What the caller logs, and the engine's own line.
    EXPECT_TRUE(result->Error().starts_with("Failed to connect to 127.0.0.1")) << result->Error();
    EXPECT_TRUE(Logged(engine::LogType::Log, "Web request GET " + closed + " failed: " + result->Error()));
}

TEST_F(EngineHttpClientTest, HeadersAreOneMapOfOneElementLists) {
    HttpResultPtr result = RunFrames(client.GetAsync(Url("/headers"), {{"q", "a b"}}));
    // The space in the query value is sent as %20, not as a plus sign.
    EXPECT_EQ(server->Last().target, "/headers?q=a%20b");
    const core::HttpHeaderMap& headers = result->Headers();
    // Repeated calls return the same map, so a reference taken once stays usable while the result
    // lives.
    EXPECT_EQ(&headers, &result->Headers());
    // Two values for one header name arrive joined in a single element, not as two list entries.
    EXPECT_EQ(headers.at("X-Multi"), std::vector<std::string>{"one, two"});
    EXPECT_EQ(RunFrames(result->ReadAsJsonAsync()), Json::parse(R"({"a":1})"));
    EXPECT_EQ((RunFrames(result->ReadAsObjectAsync<std::map<std::string, int>>())),
              (std::map<std::string, int>{{"a", 1}}));
    core::test::LogCapture log;
    // The body is an object, so it cannot become a vector. The optional comes back empty and the
    // error goes to the log instead of to the caller.
    EXPECT_EQ(RunFrames(result->ReadAsObjectAsync<std::optional<std::vector<int>>>()), std::nullopt);
    EXPECT_FALSE(log.Texts(core::ELogLevel::Exception).empty());
}

TEST_F(EngineHttpClientTest, UnsupportedMethodsFailTheOperation) {
    for (const char* method : {"HEAD", "PATCH", "OPTIONS"}) {
        SCOPED_TRACE(method);
        // Outside the try block on purpose: the call itself must not throw, as the error has to
        // arrive through the task.
        auto task = client.Request(HttpRequestMessage(method, Url("/echo")));
        try {
            RunFrames(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const core::Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid Request Method");
        }
    }
    // POST is a supported method, but a request message without content is refused as a bad
    // argument.
    EXPECT_THROW(RunFrames(client.Request(HttpRequestMessage("POST", Url("/echo")))),
                 core::ArgumentException);
    // Covers the four requests above: they were refused before anything was sent.
    EXPECT_TRUE(server->Last().method.empty());
}

TEST_F(EngineHttpClientTest, BodiesAndHeadersArriveExactly) {
    // Contains a zero byte, a line feed and bytes that are not valid UTF-8, so cutting at the zero
    // or treating the body as text would change it.
    const std::vector<uint8_t> binary{0x00, 0xFF, 0x0A, 0x80};
    const std::string raw(binary.begin(), binary.end());
    auto message = [&](const char* method, bool withContent) {
        HttpRequestMessage m(method, Url("/echo"));
        // Two values for one header: the rows built from this message expect the last one to be
        // sent.
        m.Headers["X-Token"] = {"first", "last"};
        if (withContent)
            m.Content = core::HttpContent(binary, "text/plain; charset=utf-8");
        return m;
    };
    struct Row {
        const char* name;
        // A function instead of a task, so a request starts when its row is reached and Last()
        // belongs to that row.
        std::function<async::Task<HttpResultPtr>()> send;
        std::string method, body, contentType, token;
    };
    // The first row passes no content type and expects none to arrive, so the client must not add
    // a default one.
    const Row rows[] = {
        {"post bytes", [&] { return client.PostDataAsync(Url("/echo"), binary); }, "POST", raw, "", ""},
        {"post text+type",
         [&] { return client.PostDataAsync(Url("/echo"), std::string("{}"), "application/json"); }, "POST",
         "{}", "application/json", ""},
        {"request post", [&] { return client.Request(message("POST", true)); }, "POST", raw,
         "text/plain; charset=utf-8", "last"},
        {"request put", [&] { return client.Request(message("PUT", true)); }, "PUT", raw,
         "text/plain; charset=utf-8", "last"},
        {"request delete", [&] { return client.Request(message("DELETE", false)); }, "DELETE", "", "",
         "last"},
        {"request get", [&] { return client.Request(message("GET", false)); }, "GET", "", "", "last"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpResultPtr result = RunFrames(row.send());
        EXPECT_TRUE(result->IsSuccess());
        const auto seen = server->Last();
        EXPECT_EQ(seen.method, row.method);
        EXPECT_EQ(seen.body, row.body);
        EXPECT_EQ(seen.Header("Content-Type"), row.contentType);
        EXPECT_EQ(seen.Header("X-Token"), row.token);
    }
}

TEST_F(EngineHttpClientTest, TimeoutEndsAsAFailedResult) {
    const auto start = std::chrono::steady_clock::now();
    // The last argument is the time-out in seconds.
    HttpResultPtr result = RunFrames(client.GetAsync(Url("/slow"), {}, 1));
    // Well below the 10 s that RunFrames waits, so it is the client's own time-out that ended the
    // request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Opened after the request has ended, so the slow route cannot answer early and hide the
    // time-out.
    server->OpenSlow();
    EXPECT_FALSE(result->IsSuccess());
    EXPECT_EQ(result->StatusCode(), 0);
    EXPECT_TRUE(result->Error().starts_with("Operation timed out")) << result->Error();
}

// The engine client once failed its task with a bare std::invalid_argument here.
TEST_F(EngineHttpClientTest, NegativeTimeoutIsLoggedAndGivesStatus500AsOnTheCoreClient) {
    core::test::LogCapture log;
    // The three ways to send, each with a time-out of -1. The query marks their address, so the
    // last check can tell whether one of them reached the server.
    const std::function<async::Task<HttpResultPtr>()> sends[] = {
        [&] { return client.GetAsync(Url("/echo?t=-1"), {}, -1); },
        [&] { return client.PostDataAsync(Url("/echo?t=-1"), std::string("x"), "text/plain", -1); },
        [&] { return client.Request(HttpRequestMessage("DELETE", Url("/echo?t=-1")), -1); },
    };
    for (const auto& send : sends) {
        HttpResultPtr result = RunFrames(send());
        EXPECT_FALSE(result->IsSuccess());
        // This status is made by the client, not received: no request was sent, which is also why
        // headers and body are empty.
        EXPECT_EQ(result->StatusCode(), 500);
        EXPECT_TRUE(result->Headers().empty());
        EXPECT_EQ(RunFrames(result->ReadAsStringAsync()), "");
        EXPECT_NE(result->Error().find("must not be negative"), std::string::npos) << result->Error();
    }
    // One record for each of the three sends.
    EXPECT_EQ(log.Texts(core::ELogLevel::Exception).size(), 3u);
    EXPECT_TRUE(log.Contains(core::ELogLevel::Exception, "ArgumentOutOfRangeException"));
    EXPECT_EQ(server->Last().target.find("t=-1"), std::string::npos);  // nothing was sent
}

TEST_F(EngineHttpClientTest, ClientLimitReachesItsRequests) {
    // The limit is inclusive: a body of 1000 bytes passes and one of 1001 fails. The failed result
    // holds no bytes at all, not the first 1000.
    client.SetMaxResponseBytes(1000);
    EXPECT_TRUE(RunFrames(client.GetAsync(Url("/bytes/1000")))->IsSuccess());
    HttpResultPtr over = RunFrames(client.GetAsync(Url("/bytes/1001")));
    EXPECT_FALSE(over->IsSuccess());
    EXPECT_EQ(RunFrames(over->ReadAsBytesAsync())->size(), 0u);
}

TEST_F(EngineHttpClientTest, HttpsTrustsTheConfiguredCaFile) {
    core::test::TestCertificate certificate;
    RecordingHttpServer https(certificate);
    https.Start();
    // Set before the requests, as the server's certificate is accepted on the strength of this
    // file.
    core::BuildSettings::Set("HttpCaFile", certificate.CertPath());
    EXPECT_TRUE(RunFrames(client.GetAsync(https.Url("/echo", "localhost")))->IsSuccess());
    // Same server and same certificate as above, with just the host name changed, so the failure
    // shows that the name is checked as well as the issuer.
    EXPECT_FALSE(RunFrames(client.GetAsync(https.Url("/echo", "127.0.0.1")))->IsSuccess());
    core::BuildSettings::Set("HttpCaFile", "");
}

class EngineHttpUtilsTest : public EngineHttpClientTest {
protected:
    void SetUp() override {
        EngineHttpClientTest::SetUp();
        // The factory is a static shared by the whole program, so the old one is kept and put back
        // in TearDown.
        _previous = core::HttpUtils::HttpClientFactory;
        core::HttpUtils::HttpClientFactory = std::make_shared<HttpClientFactory>();
        core::BuildSettings::Set("GatewaySalt", "0123456789abcdef");
    }
    void TearDown() override {
        core::HttpUtils::HttpClientFactory = _previous;
        core::BuildSettings::Set("GatewaySalt", "");
        EngineHttpClientTest::TearDown();
    }

private:
    std::shared_ptr<core::IHttpClientFactory> _previous;
};

TEST_F(EngineHttpUtilsTest, GatewayAndWebhookGoThroughTheEngine) {
    // The clock counts milliseconds and the gateway's Time field seconds, so 1700000000000 becomes
    // 1700000000 below.
    core::test::FakeClock clock(1700000000000);
    Json args{{"app", "x"}};
    EXPECT_EQ(RunFrames(core::HttpUtils::RequestApiAsync(Url("/api"), args, true)),
              Json::parse(R"({"code":0})"));
    // The signature is the MD5 of the fields written as a query string, with the salt added
    // directly after the last value and no separator.
    const std::string sign =
        core::CodecUtils::Md5String("app=x&Time=1700000000" + std::string("0123456789abcdef"));
    // Compared as text, so field order counts too: the caller's arguments first, then Time, then
    // Sign.
    EXPECT_EQ(server->Last().body, R"({"app":"x","Time":1700000000,"Sign":")" + sign + R"("})");
    EXPECT_FALSE(server->Last().HasHeader("Content-Type"));

    RunFrames(core::HttpUtils::SendFeiShuMsg(Url("/echo"), "hi"));
    EXPECT_EQ(server->Last().body, R"({"msg_type":"text","content":{"text":"hi"}})");
    // The webhook names its content type, whereas the gateway request above is sent without one.
    EXPECT_EQ(server->Last().Header("Content-Type"), "application/json");
}

TEST_F(EngineHttpUtilsTest, UnreachableGatewayOrTooDeepAnswerFailsWithAParseError) {
    // Two routes to the same exception: a refused connection leaves an empty body, and the deep
    // answer arrives whole but exceeds what the parser takes.
    for (const std::string& url : {ClosedUrl(), Url("/deep-api")}) {
        SCOPED_TRACE(url);
        core::ObjectMap args{{"a", 1}};
        // The plain call and the typed one below must fail alike.
        EXPECT_THROW(RunFrames(core::HttpUtils::RequestApiAsync(url, args)), core::FormatException);
        EXPECT_THROW(RunFrames(core::HttpUtils::RequestApiAsync<Json>(url, args)), core::FormatException);
    }
    // The parse error is not all the log holds: the refused connection has its own line.
    EXPECT_TRUE(Logged(engine::LogType::Log, "failed: Failed to connect to 127.0.0.1"));
}

// Uses the client engine fixture because the test needs its Initialize, which the fixture above
// does not call.
class EngineStartUpTest : public test::ClientEngineTest {};

TEST_F(EngineStartUpTest, InitializeInstallsTheEngineClientFactory) {
    const auto previous = core::HttpUtils::HttpClientFactory;
    // The core factory is put in first, so an engine client found afterwards can only come from
    // Initialize.
    core::HttpUtils::HttpClientFactory = std::make_shared<core::HttpClientFactory>();
    Initialize();
    const auto client = core::HttpUtils::CreateHttpClient();
    // The factory hands out an interface pointer, so the cast is what shows which client was made.
    EXPECT_NE(dynamic_cast<HttpClient*>(client.get()), nullptr);
    core::HttpUtils::HttpClientFactory = previous;
}

}  // namespace
}  // namespace zelk::client::net
