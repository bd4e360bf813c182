/*
 * Sends real HTTP requests through HttpClient to servers on the local machine and checks both the
 * result the caller gets and the request the server saw. The first fixture shares one recording
 * server among its tests: a test awaits a task on its own manual dispatcher, then reads the last
 * recorded request. The second does the same over TLS, where a build setting names the certificate
 * file to trust. Transport failures are expected as completed results with status 500, an error
 * text and a logged exception, not as exceptions thrown at the caller. A log capture therefore has
 * to exist before the request it watches is sent.
 */
#include "zelk/core/net/http/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/curl/ResponseHead.h"
#include "support/CorruptInputs.h"
#include "support/CutAnswers.h"
#include "support/HttpPolicyRoutes.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/StdinPipe.h"
#include "support/TestCertificate.h"
#include "testkit/Await.h"
#include "zelk/core/base/BuildSettings.h"

namespace zelk::core {
namespace {

using namespace std::chrono_literals;
using zelk::test::Await;

// One server is started for the whole suite and lives in a static pointer, while the dispatcher
// and the client are made anew for each test. Routes used below but not added here, such as /echo,
// have to come from the server class or from AddPolicyRoutes.
class CoreHttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new test::RecordingHttpServer();
        auto& s = server->Server();
        // Sends back the value of b after the server has decoded it, so a test can compare it with
        // the value the caller passed in.
        s.Get("/params", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("b"), "text/plain");
        });
        s.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
            // The length is given explicitly and the bytes are not valid UTF-8, so a client that
            // ignored the charset and passed them through could not produce the expected text.
            res.set_content(std::string("\xC4\xE3\xBA\xC3", 4), "text/plain; charset=gbk");  // 你好
        });
        s.Get("/not-json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{oops", "text/plain");
        });
        // Well-formed JSON that is a problem only through its depth, which separates it from the
        // syntax error served by /not-json.
        s.Get("/deep", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(test::NestedJsonArrays(100000), "application/json");
        });
        // The target has another scheme, so following it would mean opening a local file instead
        // of making a second HTTP request.
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        s.Get("/drip", [](const httplib::Request&, httplib::Response& res) {  // redirects to itself, slowly
            std::this_thread::sleep_for(300ms);
            res.set_redirect("/drip");
        });
        // The routes are all registered before Start, so no request can arrive while the table is
        // still being filled.
        test::AddPolicyRoutes(s);
        server->Start();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Drops what an earlier test recorded. The tests that expect nothing to be sent rely on this:
    // they check that the last recorded method is empty, and a leftover request would make them
    // fail.
    void SetUp() override { server->Forget(); }

    static test::SeenRequest Last() { return server->Last(); }
    static std::string Url(std::string_view path) { return server->Url(path); }

    static inline test::RecordingHttpServer* server = nullptr;
    // Declared before _current, which is built from it. Members are destroyed in reverse order, so
    // the dispatcher is still there when the scope that made it current ends.
    async::ManualDispatcher _dispatcher;
    async::ScopedDispatcher _current{_dispatcher};
    HttpClient client;
};

// Compares the raw request target, not decoded parameters, so the exact encoding and the order of
// the arguments both count.
TEST_F(CoreHttpClientTest, GetBuildsTheQueryPercentEncoded) {
    struct Row {
        HttpArgs args;
        std::string target;
    };
    // Without arguments there is not even a question mark. A space becomes %20 and not a plus
    // sign, and the separators are encoded in keys as well as values: the key k&= turns into
    // k%26%3D. Text outside ASCII is encoded byte by byte from its UTF-8 form, three bytes for
    // each character here.
    const Row rows[] = {
        {{}, "/echo"},
        {{{"a", "1"}, {"b", "x y"}}, "/echo?a=1&b=x%20y"},
        {{{"k&=", "v/?#%"}, {"名", "值"}}, "/echo?k%26%3D=v%2F%3F%23%25&%E5%90%8D=%E5%80%BC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        auto result = Await(_dispatcher, client.GetAsync(Url("/echo"), row.args));
        EXPECT_TRUE(result->IsSuccess());
        EXPECT_EQ(result->StatusCode(), 200);
        EXPECT_EQ(Last().target, row.target);
        EXPECT_EQ(Await(_dispatcher, result->ReadAsStringAsync()), "echo");
    }
}

// If the & and = inside the value were sent as they are, the server would see two parameters, b
// with "x y" and z with "1", and would answer only "x y".
TEST_F(CoreHttpClientTest, DecodedQueryValuesReachTheServerUnchanged) {
    auto result = Await(_dispatcher, client.GetAsync(Url("/params"), {{"b", "x y&z=1"}}));
    EXPECT_EQ(Await(_dispatcher, result->ReadAsStringAsync()), "x y&z=1");
}

TEST_F(CoreHttpClientTest, UnreachableHostCompletesWithAFailedResult) {
    test::LogCapture log;
    // Nothing listens on this port, so the connection is refused at once and the test need not
    // wait for a time-out.
    const std::string url = "http://127.0.0.1:" + std::to_string(test::LocalHttpServer::ClosedPort()) + "/x";
    auto result = Await(_dispatcher, client.GetAsync(url));
    EXPECT_FALSE(result->IsSuccess());
    // No server answered, so this 500 is made by the client itself. A caller cannot tell it from a
    // server's own 500 by the number alone; the empty header map and the error text show the
    // difference.
    EXPECT_EQ(result->StatusCode(), 500);
    EXPECT_TRUE(result->Headers().empty());
    // Each way of reading has its own form of "no body": an empty optional for text and bytes, a
    // null pointer for the stream and a JSON null. None of them throws.
    EXPECT_EQ(Await(_dispatcher, result->ReadAsStringAsync()), std::nullopt);
    EXPECT_EQ(Await(_dispatcher, result->ReadAsBytesAsync()), std::nullopt);
    EXPECT_EQ(Await(_dispatcher, result->ReadAsStreamAsync()), nullptr);
    EXPECT_TRUE(Await(_dispatcher, result->ReadAsJsonAsync()).is_null());
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "IOException"));
    // The caller can log why: libcurl's own text of the refused connection.
    EXPECT_NE(result->Error().find("failed: Failed to connect to 127.0.0.1"), std::string::npos)
        << result->Error();
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "Failed to connect"));
}

// libcurl ends a connection cut inside the response headers with CURLE_OK; the client
// reports a failed exchange (and never follows a half-received redirect).
TEST_F(CoreHttpClientTest, AnAnswerCutInsideItsHeadersIsAFailedResult) {
    zelk::test::CutAnswerServer raw;
    for (const auto& cut : zelk::test::kCutAnswers) {
        SCOPED_TRACE(cut.why);
        raw.Answer(cut.bytes);
        // A new capture for each cut, so the message found below was logged for this case and not
        // for an earlier one.
        test::LogCapture log;
        auto result = Await(_dispatcher, client.GetAsync(raw.Url("/cut")));
        EXPECT_FALSE(result->IsSuccess());
        EXPECT_EQ(result->StatusCode(), 500);
        EXPECT_EQ(Await(_dispatcher, result->ReadAsStringAsync()), std::nullopt);
        EXPECT_TRUE(log.Contains(ELogLevel::Exception, curlsupport::kCutHeadError));
    }
    // The counterpart to the cuts: a complete answer with an empty body is a success and reads as
    // an empty string, not as nullopt. It also shows that the client still works after the failed
    // exchanges.
    raw.Answer(zelk::test::kWholeEmptyAnswer);
    auto whole = Await(_dispatcher, client.GetAsync(raw.Url("/whole")));
    EXPECT_TRUE(whole->IsSuccess());
    EXPECT_EQ(Await(_dispatcher, whole->ReadAsStringAsync()), "");
}

// An error status from a server differs from a transport failure: the real status and the headers
// are kept, and the log gets a warning, not an exception. The body still reads as null in every
// form tried here.
TEST_F(CoreHttpClientTest, ErrorStatusCompletesNormallyWithNullBody) {
    test::LogCapture log;
    // The query carries a value that must not reach the log. The log is compared below as a whole
    // list, so a second warning would fail the test just as a leaked query would.
    auto result = Await(_dispatcher, client.GetAsync(Url("/status/404"), {{"sign", "s3cret"}}));
    EXPECT_FALSE(result->IsSuccess());
    EXPECT_EQ(result->StatusCode(), 404);
    EXPECT_EQ(result->Error(), "HTTP 404 Not Found");
    // Its own line, the URL without its query.
    EXPECT_EQ(log.Texts(ELogLevel::Warning),
              std::vector<std::string>{"GET " + Url("/status/404") + " failed: HTTP 404 Not Found"});
    EXPECT_EQ(result->Headers().at("x-reason"), std::vector<std::string>{"gone"});
    EXPECT_EQ(Await(_dispatcher, result->ReadAsStringAsync()), std::nullopt);
    EXPECT_EQ(Await(_dispatcher, result->ReadAsBytesAsync()), std::nullopt);
    EXPECT_TRUE(Await(_dispatcher, result->ReadAsJsonAsync()).is_null());
}

TEST_F(CoreHttpClientTest, HeadersAreOneMapKeptAcrossReads) {
    auto result = Await(_dispatcher, client.GetAsync(Url("/headers")));
    const HttpHeaderMap& first = result->Headers();
    // The addresses are compared, so building an equal map on each call would not pass. Callers
    // may hold the reference while they read the body.
    EXPECT_EQ(&first, &result->Headers());
    // The lookup ignores case, as HTTP header names do, and a header sent twice keeps both values
    // in the order they came.
    EXPECT_EQ(first.at("X-MULTI"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(first.at("content-type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(Await(_dispatcher, result->ReadAsJsonAsync()), nlohmann::ordered_json::parse(R"({"a":1})"));
    // The body has already been read once as JSON. It has to be kept, not used up, for this second
    // read to give the same text.
    auto stream = Await(_dispatcher, result->ReadAsStreamAsync());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), R"({"a":1})");
}

TEST_F(CoreHttpClientTest, ReadAsObjectDecodesJsonByDefault) {
    test::LogCapture log;
    auto ok = Await(_dispatcher, client.GetAsync(Url("/headers")));
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument list.
    EXPECT_EQ((Await(_dispatcher, ok->ReadAsObjectAsync<std::map<std::string, int>>())),
              (std::map<std::string, int>{{"a", 1}}));
    auto bad = Await(_dispatcher, client.GetAsync(Url("/not-json")));
    // With an optional as the target type, a body that cannot be decoded gives nullopt and a log
    // entry, so the caller needs no try block.
    EXPECT_EQ(Await(_dispatcher, bad->ReadAsObjectAsync<std::optional<int>>()), std::nullopt);
    EXPECT_FALSE(log.Texts(ELogLevel::Exception).empty());
    auto missing = Await(_dispatcher, client.GetAsync(Url("/status/404")));
    EXPECT_EQ(Await(_dispatcher, missing->ReadAsObjectAsync<std::optional<int>>()), std::nullopt);
}

TEST_F(CoreHttpClientTest, TextIsDecodedFromTheResponseCharset) {
    // The charset parameter of the Content-Type header names the encoding, and the caller gets the
    // text as UTF-8, the encoding of the literal below.
    auto result = Await(_dispatcher, client.GetAsync(Url("/gbk")));
    EXPECT_EQ(Await(_dispatcher, result->ReadAsStringAsync()), "你好");
}

TEST_F(CoreHttpClientTest, MalformedOrTooDeepJsonIsLoggedAndGivesNull) {
    // Both kinds of bad input must end the same way, as JSON null with a logged exception. For the
    // deep one this means that nesting of 100000 levels is refused and does not exhaust the stack.
    for (const char* path : {"/not-json", "/deep"}) {
        SCOPED_TRACE(path);
        test::LogCapture log;
        auto result = Await(_dispatcher, client.GetAsync(Url(path)));
        EXPECT_TRUE(Await(_dispatcher, result->ReadAsJsonAsync()).is_null());
        EXPECT_FALSE(log.Texts(ELogLevel::Exception).empty());
    }
}

TEST_F(CoreHttpClientTest, PostBodiesArriveByteExact) {
    // Holds NUL bytes at both ends, a CR LF pair and bytes above 0x7F, so cutting at a NUL,
    // translating line ends or converting text would each change what arrives.
    const std::vector<uint8_t> binary{0x00, 0xFF, 0x0D, 0x0A, 0x7F, 0x80, 0x00};
    struct Row {
        const char* name;
        // A callable and not a started task: each request begins only when its row is run, so the
        // last recorded request belongs to that row.
        std::function<async::Task<HttpResultPtr>()> post;
        std::string body;
        // No value means that the header must be missing altogether, not that it is empty. The
        // client must not fill in a default type of its own.
        std::optional<std::string> contentType;
    };
    const std::string url = Url("/echo");
    const Row rows[] = {
        {"bytes",
         [&] { return client.PostDataAsync(url, binary); },
         std::string(binary.begin(), binary.end()),
         {}},
        {"text", [&] { return client.PostDataAsync(url, std::string("héllo 你好")); }, "héllo 你好", {}},
        {"empty", [&] { return client.PostDataAsync(url, std::vector<uint8_t>{}); }, "", {}},
        {"bytes+type", [&] { return client.PostDataAsync(url, binary, "application/octet-stream"); },
         std::string(binary.begin(), binary.end()), "application/octet-stream"},
        {"text+type",
         [&] { return client.PostDataAsync(url, std::string("{}"), "application/json; charset=utf-8"); },
         "{}", "application/json; charset=utf-8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = Await(_dispatcher, row.post());
        EXPECT_EQ(result->StatusCode(), 200);
        const test::SeenRequest seen = Last();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, row.body);
        EXPECT_EQ(seen.HasHeader("Content-Type"), row.contentType.has_value());
        if (row.contentType) {
            EXPECT_EQ(seen.Header("Content-Type"), *row.contentType);
        }
        // libcurl can add "Expect: 100-continue" to a request with a body and then wait for the
        // server's go-ahead before sending it. None of these posts may carry the header.
        EXPECT_FALSE(seen.HasHeader("Expect"));
    }
}

// The content type is checked before anything goes out. The error arrives as a failed result with
// a logged FormatException, and the empty recorded method shows that the server saw no request.
TEST_F(CoreHttpClientTest, MalformedContentTypeFailsTheRequestWithoutSendingIt) {
    test::LogCapture log;
    auto result = Await(_dispatcher, client.PostDataAsync(Url("/echo"), std::string("x"), "not a type"));
    EXPECT_EQ(result->StatusCode(), 500);
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "FormatException"));
    EXPECT_TRUE(Last().method.empty());
}

TEST_F(CoreHttpClientTest, RequestSendsTheMessageUnchanged) {
    HttpRequestMessage put("PUT", Url("/echo"));
    put.Headers["X-Token"] = {"t1"};
    // The literal is cut at its NUL when it is converted, so the content starts as the seven bytes
    // of "payload" and the x never gets in. The zero byte appended next makes eight, which the
    // server must receive in full.
    put.Content = HttpContent::FromString("payload\0x", "text/plain");
    put.Content->Data.push_back(0);
    auto result = Await(_dispatcher, client.Request(put));
    EXPECT_EQ(result->StatusCode(), 200);
    test::SeenRequest seen = Last();
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.body, std::string("payload\0", 8));
    EXPECT_EQ(seen.Header("X-Token"), "t1");
    EXPECT_EQ(seen.Header("Content-Type"), "text/plain");

    // A method without content goes through the same call, so the method name is taken from the
    // message and not worked out from whether there is a body.
    auto deleted = Await(_dispatcher, client.Request(HttpRequestMessage("DELETE", Url("/echo"))));
    EXPECT_EQ(deleted->StatusCode(), 200);
    EXPECT_EQ(Last().method, "DELETE");
}

TEST_F(CoreHttpClientTest, HeaderWithLineBreakIsRefused) {
    test::LogCapture log;
    HttpRequestMessage get("GET", Url("/echo"));
    // Sent as it stands, the line break would end this header and turn the rest of the value into
    // a second header, X-Injected.
    get.Headers["X-Evil"] = {"a\r\nX-Injected: 1"};
    auto result = Await(_dispatcher, client.Request(get));
    EXPECT_EQ(result->StatusCode(), 500);
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "ArgumentException"));
    EXPECT_TRUE(Last().method.empty());
}

TEST_F(CoreHttpClientTest, TimeoutEndsTheRequestWithAFailedResult) {
    test::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    // The third argument is the time-out in seconds, as the error text checked below confirms.
    auto result = Await(_dispatcher, client.GetAsync(Url("/slow"), {}, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Called only after the elapsed time has been taken, so the request must have ended on its own
    // time-out. The bound of 5 s leaves room for a busy machine.
    server->OpenSlow();
    EXPECT_EQ(result->StatusCode(), 500);
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "TimeoutException"));
    EXPECT_NE(result->Error().find("timed out after 1 s: "), std::string::npos) << result->Error();
}

TEST_F(CoreHttpClientTest, RedirectToAnotherSchemeIsNotFollowed) {
    test::LogCapture log;
    // The first hop is an ordinary HTTP answer. The failure comes from its target, and the caller
    // gets a failed result, neither the file's contents nor the redirect itself.
    auto result = Await(_dispatcher, client.GetAsync(Url("/to-file")));
    EXPECT_EQ(result->StatusCode(), 500);
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "IOException"));
}

// A request without a body once sent whatever was on standard input and blocked the one
// worker thread while standard input stayed open.
TEST_F(CoreHttpClientTest, BodilessRequestsSendAnEmptyBodyWithoutReadingStandardInput) {
    test::StdinPipe input("typed secret\n", 4s);
    for (const char* method : {"POST", "PUT", "PATCH"}) {
        SCOPED_TRACE(method);
        auto result = Await(_dispatcher, client.Request(HttpRequestMessage(method, Url("/echo"))));
        EXPECT_EQ(result->StatusCode(), 200);
        test::ExpectEmptyBody(Last(), method);
    }
    // Checked after all three methods have run: the text must still be in the pipe in full, so
    // none of the requests took even a part of it.
    EXPECT_FALSE(input.Released());
    EXPECT_EQ(input.Unread(), "typed secret\n");
}

TEST_F(CoreHttpClientTest, RedirectsFollowTheMethodAndBodyRules) {
    for (const auto& row : test::kRedirectCases) {
        SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.status));
        // SetUp clears the record only once per test, so each row has to clear it again. Otherwise
        // a row whose request never arrived would be judged by the previous row's request.
        server->Forget();
        HttpRequestMessage message(row.method, Url("/redirect/" + std::to_string(row.status)));
        message.Headers["X-Token"] = {"t1"};
        // Only rows that carry a payload get content; the others leave it unset, which is
        // different from sending an empty text with a content type.
        if (test::CarriesPayload(row))
            message.Content = HttpContent::FromString("payload", "text/plain");
        auto result = Await(_dispatcher, client.Request(std::move(message)));
        EXPECT_EQ(result->StatusCode(), 200);
        test::ExpectRedirected(Last(), row);
    }
}

// Redirects are followed hop by hop; the time-out still bounds the whole exchange (not
// each hop, which would let 50 slow hops run for 15 s here).
TEST_F(CoreHttpClientTest, TimeoutCoversEveryRedirectHop) {
    test::LogCapture log;
    // Each hop takes at least 300 ms, so three hops use up 0.9 s and the limit of 1 s is reached
    // during the fourth. No single hop comes near the limit, so a time-out kept per hop would
    // never end this request.
    auto result = Await(_dispatcher, client.GetAsync(Url("/drip"), {}, 1));
    EXPECT_EQ(result->StatusCode(), 500);
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "TimeoutException"));
    EXPECT_NE(result->Error().find("timed out after 1 s: "), std::string::npos) << result->Error();
}

TEST_F(CoreHttpClientTest, RedirectToAnotherOriginDropsCredentials) {
    // A second server on the same host has another port, and that alone makes it another origin.
    test::RecordingHttpServer other;
    other.Start();
    HttpRequestMessage message("GET", Url("/redirect-to?url=" + other.Url("/echo")));
    message.Headers["Authorization"] = {"Bearer secret"};
    message.Headers["Cookie"] = {"session=1"};
    message.Headers["X-Token"] = {"t1"};
    EXPECT_TRUE(Await(_dispatcher, client.Request(message))->IsSuccess());
    const test::SeenRequest seen = other.Last();
    EXPECT_EQ(seen.target, "/echo");
    EXPECT_FALSE(seen.HasHeader("Authorization"));
    EXPECT_FALSE(seen.HasHeader("Cookie"));
    // Only the credentials are dropped; a header of the caller's own still travels to the new
    // origin. Callers who put a secret into such a header must know this.
    EXPECT_EQ(seen.Header("X-Token"), "t1");
}

TEST_F(CoreHttpClientTest, ResponseBodyOverTheClientLimitFailsTheRequest) {
    struct Row {
        std::string path;
        std::size_t limit;
        std::size_t size;  // 0: over the limit
    };
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and 1001 do not. For gzip the
    // decoded size counts, so 1000000 bytes fail against 65536 although the compressed answer
    // would fit many times over.
    const Row rows[] = {
        {"/bytes/1000", 1000, 1000},
        {"/bytes/1001", 1000, 0},
        {"/gzip/1000", 1000, 1000},
        {"/gzip/1000000", 64 * 1024, 0},  // about 1 KB on the wire
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        test::LogCapture log;
        // The limit is set on a client made for this row, so the fixture's client keeps its
        // default.
        HttpClient limited;
        limited.SetMaxResponseBytes(row.limit);
        auto result = Await(_dispatcher, limited.GetAsync(Url(row.path)));
        if (row.size != 0) {
            EXPECT_TRUE(result->IsSuccess());
            EXPECT_EQ(Await(_dispatcher, result->ReadAsBytesAsync())->size(), row.size);
        } else {
            EXPECT_EQ(result->StatusCode(), 500);
            EXPECT_TRUE(log.Contains(ELogLevel::Exception,
                                     "larger than the limit of " + std::to_string(row.limit) + " bytes"));
        }
    }
}

// Uses the fixture's client, on which no limit was set. The body is 65 MiB, or 68157440 bytes, one
// MiB above the default of 64 MiB, or 67108864 bytes, while its compressed form is far below it.
TEST_F(CoreHttpClientTest, DefaultLimitCountsDecodedBytes) {
    test::LogCapture log;
    auto result =
        Await(_dispatcher, client.GetAsync(Url("/gzip/" + std::to_string(65u << 20))));  // ~65 KB gzip
    EXPECT_EQ(result->StatusCode(), 500);
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "larger than the limit of 67108864 bytes"));
}

TEST_F(CoreHttpClientTest, ClientsShareOneKeptAliveConnection) {
    (void)Await(_dispatcher, HttpClient().GetAsync(Url("/echo")));
    // The port is the client's end of the connection. A new connection would normally get another
    // one, so equal ports mean that the connection outlived the first client object and was used
    // again by the second.
    const int firstPort = Last().remotePort;
    (void)Await(_dispatcher, HttpClient().GetAsync(Url("/echo")));
    EXPECT_EQ(Last().remotePort, firstPort);
}

// The TLS counterpart of the fixture above. Nothing is trusted by default: each test decides
// through the HttpCaFile setting whether the server's certificate is known.
class CoreHttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The server is built from the certificate, so the certificate is made first and deleted
        // last.
        certificate = new test::TestCertificate();
        server = new test::RecordingHttpServer(*certificate);
        test::AddPolicyRoutes(server->Server());
        server->Start();
    }
    static void TearDownTestSuite() {
        delete server;
        delete certificate;
    }
    // The setting is shared by the whole process, so a certificate path left behind would carry
    // over into later tests.
    void TearDown() override { BuildSettings::Set("HttpCaFile", ""); }

    HttpResultPtr Get(const std::string& url) {
        // The temporary client is destroyed at the end of this statement, while the request may
        // still be running. The task must be able to finish without it.
        auto task = HttpClient().GetAsync(url);
        return async::RunUntilComplete(task, _dispatcher, 15s);
    }

    async::ManualDispatcher _dispatcher;
    async::ScopedDispatcher _current{_dispatcher};
    static inline test::TestCertificate* certificate = nullptr;
    static inline test::RecordingHttpServer* server = nullptr;
};

TEST_F(CoreHttpsTest, TrustedCertificateWithMatchingHostIsAccepted) {
    BuildSettings::Set("HttpCaFile", certificate->CertPath());
    auto result = Get(server->Url("/echo", "localhost"));
    EXPECT_TRUE(result->IsSuccess());
    EXPECT_EQ(async::RunUntilComplete(result->ReadAsStringAsync(), _dispatcher), "echo");
}

// Breaks one condition at a time. The first request trusts the certificate but uses a host it does
// not match; the second uses the right host after the setting has been changed from the
// certificate's path. Each refusal logs exactly one exception.
TEST_F(CoreHttpsTest, WrongHostOrUntrustedCertificateIsRefused) {
    test::LogCapture log;
    BuildSettings::Set("HttpCaFile", certificate->CertPath());
    EXPECT_EQ(Get(server->Url("/echo", "127.0.0.1"))->StatusCode(), 500);
    BuildSettings::Set("HttpCaFile", "");
    EXPECT_EQ(Get(server->Url("/echo", "localhost"))->StatusCode(), 500);
    EXPECT_EQ(log.Texts(ELogLevel::Exception).size(), 2u);
}

TEST_F(CoreHttpsTest, RedirectToPlainHttpIsRefused) {
    test::LogCapture log;
    test::RecordingHttpServer plain;
    plain.Start();
    BuildSettings::Set("HttpCaFile", certificate->CertPath());
    // Shows first that a redirect is followed over https, so the refusal below is due to the plain
    // http target and not to redirects as such.
    EXPECT_TRUE(Get(server->Url("/redirect/302", "localhost"))->IsSuccess());
    auto refused = Get(server->Url("/redirect-to?url=" + plain.Url("/echo"), "localhost"));
    EXPECT_EQ(refused->StatusCode(), 500);
    EXPECT_TRUE(log.Contains(ELogLevel::Exception, "redirect from https to plain http"));
    // The plain server recorded nothing: the redirect was refused before a request was sent, not
    // after its answer came back.
    EXPECT_TRUE(plain.Last().method.empty());
}

}  // namespace
}  // namespace zelk::core
