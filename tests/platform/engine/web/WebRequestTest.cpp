/*
 * Sends real requests to local HTTP and HTTPS servers and compares what the request reports with
 * what the server recorded. A request moves forward only while the main thread runs frames or the
 * work posted to its dispatcher, so the tests step the frame loop until the request is done. The
 * servers and the certificate are shared by the whole suite, while the record of the plain server
 * is cleared before each test. Apart from ordinary answers, the tests cover time limits, aborts,
 * cut answers, redirects, size limits and refused arguments.
 */
#include "platform/engine/web/WebRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/curl/CurlPolicy.h"
#include "platform/curl/ResponseHead.h"
#include "platform/engine/EngineFixture.h"
#include "platform/engine/web/WebRequestManager.h"
#include "support/CutAnswers.h"
#include "support/HttpPolicyRoutes.h"
#include "support/RecordingHttpServer.h"
#include "support/StdinPipe.h"
#include "support/TestCertificate.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using zelk::core::test::LocalHttpServer;
using zelk::core::test::RecordingHttpServer;
using zelk::core::test::TestCertificate;
namespace support = zelk::core::test;

// Keeps one plain and one TLS server for the suite and offers two ways to finish a request:
// RunUntilDone for one that the test has sent itself, and Send for the usual case of sending and
// waiting in one call.
class WebRequestTest : public testing::EngineTest {
protected:
    static void SetUpTestSuite() {
        // Comes first because the HTTPS server is built from it; for the same reason it is deleted
        // last.
        certificate = new TestCertificate();
        http = new RecordingHttpServer();
        // Announces gzip but sends plain text, so the status and headers arrive in order and only
        // the decoding of the body fails.
        http->Server().Get("/bad-gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content("this is not gzip", "application/octet-stream");
        });
        support::AddPolicyRoutes(http->Server());
        http->Start();
        https = new RecordingHttpServer(*certificate);
        support::AddPolicyRoutes(https->Server());
        https->Start();
    }
    static void TearDownTestSuite() {
        delete http;
        delete https;
        delete certificate;
    }
    void SetUp() override {
        EngineTest::SetUp();
        // Makes Last() speak of this test's requests and not of an earlier one's.
        http->Forget();
    }
    void TearDown() override {
        // Ends requests that a failed test left running, while the engine they report to still
        // exists.
        WebRequestManager::Instance().AbortAll();
        EngineTest::TearDown();
    }

    // Runs frames (the frame loop pumps the requests) until the request is done.
    static void RunUntilDone(const WebRequest& request, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The deadline turns a request that never ends into a failed test instead of a hang. The
        // short sleep below keeps the loop from spinning while the server answers.
        while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
            FrameLoop::Step(0.016f);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(request.IsDone()) << request.Url();
    }
    // The fatal check in RunUntilDone returns only from that helper, so after a timeout this goes
    // on and hands back an unfinished request; the caller's own checks then fail as well.
    static std::shared_ptr<WebRequest> Send(std::shared_ptr<WebRequest> request) {
        auto done = request->SendWebRequest();
        RunUntilDone(*request);
        EXPECT_TRUE(done.IsCompleted());
        return request;
    }

    static inline TestCertificate* certificate = nullptr;
    static inline RecordingHttpServer* http = nullptr;
    static inline RecordingHttpServer* https = nullptr;
};

TEST_F(WebRequestTest, GetCompletesOnTheMainThreadDuringAFrame) {
    auto request = WebRequest::Get(http->Url("/headers"));
    std::thread::id resumedOn;
    // Takes its arguments as parameters, not captures: parameters are copied into the coroutine's
    // frame, so the request stays alive while it is suspended.
    auto await = [](std::shared_ptr<WebRequest> r, std::thread::id* on) -> async::Task<> {
        co_await r->SendWebRequest();
        *on = std::this_thread::get_id();
    };
    auto task = await(request, &resumedOn);
    // Nothing awaits the outer task, yet the request is on its way: the coroutine runs to its
    // first suspension as soon as it is called.
    EXPECT_FALSE(request->IsDone());
    RunUntilDone(*request);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Text(), R"({"a":1})");
    EXPECT_EQ(request->Bytes().size(), 7u);
    // Header names match without regard to case, and a header that was sent twice is joined with a
    // comma.
    EXPECT_EQ(request->GetResponseHeader("x-multi"), "one, two");
    EXPECT_EQ(request->ResponseHeaders().at("Content-Type"), "application/json");
    EXPECT_EQ(WebRequestManager::Instance().ActiveCount(), 0u);
}

// Between frames nobody pumps: the answer's arrival posts a pump to the main dispatcher,
// which the frame loop runs while it waits for the next frame. Frames come here only
// every 250 ms, as the fallback they are; of five requests in a row, those taken between
// frames show the watcher at work (all five missing it would mean it never fires; a
// loaded machine may let one or two wait for a frame).
TEST_F(WebRequestTest, AnAnswerIsTakenWhenItArrivesWithoutWaitingForAFrame) {
    // Throws std::bad_cast if the main dispatcher is of another type, since the waiting below
    // needs its WaitForWorkUntil.
    auto& main = dynamic_cast<async::ManualDispatcher&>(FrameLoop::MainDispatcher());
    int betweenFrames = 0;
    for (int i = 0; i < 5; ++i) {
        auto request = WebRequest::Get(http->Url("/headers"));
        auto done = request->SendWebRequest();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        auto nextFrame = std::chrono::steady_clock::now() + 250ms;
        bool byFrame = false;
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            // True means that work was posted, and running it may finish the request between
            // frames. False means that the time is up; a frame then runs only if one is due and
            // not because the overall deadline was reached.
            if (main.WaitForWorkUntil(std::min(nextFrame, deadline))) {
                main.RunPending();
            } else if (std::chrono::steady_clock::now() >= nextFrame) {
                FrameLoop::Step(0.016f);
                // Tells whether this frame finished the request. If it is still running, the flag
                // stays false, and a later posted pump can still count as an answer between
                // frames.
                byFrame = request->IsDone();
                // Adds to the planned time instead of the current one, so a late wake-up does not
                // push back the frames after it.
                nextFrame += 250ms;
            }
        }
        ASSERT_TRUE(request->IsDone());
        EXPECT_TRUE(done.IsCompleted());
        EXPECT_EQ(request->Result(), WebRequestResult::Success);
        EXPECT_EQ(request->Text(), R"({"a":1})");
        betweenFrames += byFrame ? 0 : 1;
    }
    EXPECT_GE(betweenFrames, 1) << "no answer was taken between frames";
}

TEST_F(WebRequestTest, ResultStatesAndErrorTexts) {
    struct Row {
        std::string url;
        WebRequestResult result;
        long code;
        // An empty prefix matches any text; the check that only successes have an empty error
        // still applies to such rows.
        std::string error;  // expected prefix
        std::string text;
    };
    // An HTTP error status still delivers its code and body, while a failure to connect leaves the
    // code at 0. The undecodable body keeps its 200 because the headers had already arrived. The
    // query on the closed port is there for the log check at the end.
    const Row rows[] = {
        {http->Url("/status/404"), WebRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found",
         "status 404"},
        {http->Url("/status/503"), WebRequestResult::ProtocolError, 503, "HTTP/1.1 503", "status 503"},
        {"http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/?sign=s3cret",
         WebRequestResult::ConnectionError, 0, "Failed to connect", ""},
        {http->Url("/bad-gzip"), WebRequestResult::DataProcessingError, 200, "", ""},
        {"file:///etc/hostname", WebRequestResult::ConnectionError, 0, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        auto request = Send(WebRequest::Get(row.url));
        EXPECT_EQ(request->Result(), row.result);
        EXPECT_EQ(request->ResponseCode(), row.code);
        EXPECT_TRUE(request->Error().starts_with(row.error)) << request->Error();
        // The two sides must differ: a success has no error text, and anything else has one.
        EXPECT_NE(request->Result() == WebRequestResult::Success, !request->Error().empty());
        if (!row.text.empty()) {
            EXPECT_EQ(request->Text(), row.text);
        }
        // Every failure names its outcome in the engine log, the URL without its query.
        const std::string line = "Web request GET " + curlsupport::CurlPolicy::UrlForLog(row.url) +
                                 " failed: " + request->Error() + " (status " + std::to_string(row.code) +
                                 ")";
        EXPECT_TRUE(Logged(LogType::Log, line)) << line;
    }
    // Looks through every record of the test, so the query may not show up in any other message
    // either.
    for (const auto& record : logs)
        EXPECT_EQ(record.condition.find("s3cret"), std::string::npos) << record.condition;
}

TEST_F(WebRequestTest, BodiesAndHeadersArriveExactly) {
    // A zero, a CR LF pair and bytes above 0x7F would be cut or changed if the body were handled
    // as text somewhere on the way.
    const std::vector<uint8_t> binary{0x00, 0xFF, 0x0D, 0x0A, 0x80};
    const std::string raw(binary.begin(), binary.end());
    struct Row {
        const char* name;
        // Builds the request when its row is reached, because a request can be sent only once. The
        // lambdas capture `url` and `binary` by reference, and both outlive the rows.
        std::function<std::shared_ptr<WebRequest>()> make;
        std::string method, body, contentType;
    };
    const std::string url = http->Url("/echo");
    const Row rows[] = {
        {"post raw",
         [&] {
             auto r = WebRequest::Post(url, "", "application/x-www-form-urlencoded");
             // Replaces both the empty body and the content type given to Post above.
             r->SetUploadHandler(UploadHandlerRaw{binary, "application/octet-stream"});
             return r;
         },
         "POST", raw, "application/octet-stream"},
        {"post form", [&] { return WebRequest::Post(url, "a=1&b=2", "application/x-www-form-urlencoded"); },
         "POST", "a=1&b=2", "application/x-www-form-urlencoded"},
        {"post no type", [&] { return WebRequest::Post(url, "x", ""); }, "POST", "x", ""},
        {"header wins",
         [&] {
             auto r = WebRequest::Post(url, "{}", "text/plain");
             // An explicit header takes precedence over the type passed to Post.
             r->SetRequestHeader("Content-Type", "application/json");
             return r;
         },
         "POST", "{}", "application/json"},
        {"put", [&] { return WebRequest::Put(url, binary); }, "PUT", raw, ""},
        {"delete", [&] { return WebRequest::Delete(url); }, "DELETE", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto request = row.make();
        request->SetRequestHeader("X-Token", "first");
        // The same header in other letters replaces the first value; the server must see a single
        // "second".
        request->SetRequestHeader("x-token", "second");
        Send(request);
        EXPECT_EQ(request->Result(), WebRequestResult::Success);
        const auto seen = http->Last();
        EXPECT_EQ(seen.method, row.method);
        EXPECT_EQ(seen.body, row.body);
        EXPECT_EQ(seen.Header("Content-Type"), row.contentType);
        // No type means no header at all, not an empty one. libcurl adds a form content type to a
        // POST of its own accord, so leaving it out has to be asked for.
        EXPECT_EQ(seen.HasHeader("Content-Type"), !row.contentType.empty());
        EXPECT_EQ(seen.headers.count("X-Token"), 1u);
        EXPECT_EQ(seen.Header("X-Token"), "second");
    }
}

// libcurl ends a connection cut inside the response headers with CURLE_OK; the request
// ends as a ConnectionError (and never follows a half-received redirect).
TEST_F(WebRequestTest, AnAnswerCutInsideItsHeadersIsAConnectionError) {
    zelk::test::CutAnswerServer raw;
    for (const auto& cut : zelk::test::kCutAnswers) {
        SCOPED_TRACE(cut.why);
        raw.Answer(cut.bytes);
        auto request = Send(WebRequest::Get(raw.Url("/cut")));
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(request->Error(), curlsupport::kCutHeadError);
        EXPECT_EQ(request->Text(), "");
    }
    // The counterpart to the cut answers: the same server with complete headers gives a success,
    // so the failures above come from the cuts alone.
    raw.Answer(zelk::test::kWholeEmptyAnswer);
    auto whole = Send(WebRequest::Get(raw.Url("/whole")));
    EXPECT_EQ(whole->Result(), WebRequestResult::Success) << whole->Error();
    EXPECT_EQ(whole->ResponseCode(), 200);
}

TEST_F(WebRequestTest, UploadProgressReachesTheWholeBody) {
    // 300 * 1024 is 307,200 bytes. When all of them are sent the ratio is exactly 1, so the
    // progress can be compared without a tolerance.
    std::vector<uint8_t> big(300 * 1024, 0x5A);
    auto request = WebRequest::Put(http->Url("/echo"), big);
    EXPECT_EQ(request->UploadProgress(), 0.0f);
    Send(request);
    EXPECT_EQ(request->UploadedBytes(), big.size());
    EXPECT_EQ(request->UploadProgress(), 1.0f);
    EXPECT_EQ(http->Last().body.size(), big.size());
}

TEST_F(WebRequestTest, TimeoutAndAbortEndAsConnectionErrors) {
    auto timed = WebRequest::Get(http->Url("/slow"));
    timed->SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    Send(timed);
    // The limit is one second; the wide margin allows for a loaded machine and still shows that
    // the limit ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(timed->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(timed->ResponseCode(), 0);

    auto aborted = WebRequest::Get(http->Url("/slow"));
    auto done = aborted->SendWebRequest();
    // One frame lets the request get under way, so that the abort meets a running transfer.
    FrameLoop::Step(0.016f);
    aborted->Abort();
    // Abort completes the task before it returns; no further frame is needed.
    EXPECT_TRUE(done.IsCompleted());
    EXPECT_EQ(aborted->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(aborted->Error(), "Request aborted");
    EXPECT_EQ(WebRequestManager::Instance().ActiveCount(), 0u);
    http->OpenSlow();
}

// The engine's tear-down ends running requests while the engine still exists: their
// continuations run inside Shutdown, not later from a static destructor.
TEST_F(WebRequestTest, ShutdownAbortsRunningRequestsAndRunsTheirContinuations) {
    auto request = WebRequest::Get(http->Url("/slow"));
    bool resumed = false;
    // The closure is gone after this statement, so the coroutine may not capture anything. The
    // request is copied into its frame, and `flag` refers to a local that outlives it.
    auto waiter = [](std::shared_ptr<WebRequest> r, bool& flag) -> async::Task<> {
        co_await r->SendWebRequest();
        flag = true;
    }(request, resumed);
    FrameLoop::Step(0.016f);
    FrameLoop::Shutdown();
    // No frame runs after Shutdown, so the continuation must have run inside that call.
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(waiter.IsCompleted());
    EXPECT_EQ(request->Error(), "Request aborted");
    EXPECT_EQ(WebRequestManager::Instance().ActiveCount(), 0u);
    http->OpenSlow();
}

TEST_F(WebRequestTest, HttpsVerifiesCertificateAndHostName) {
    auto trusted = WebRequest::Get(https->Url("/echo", "localhost"));
    trusted->SetCaFile(certificate->CertPath());
    Send(trusted);
    EXPECT_EQ(trusted->Result(), WebRequestResult::Success);
    EXPECT_EQ(trusted->Text(), "echo");

    // Same certificate file as above but addressed by number: the chain is accepted, and the host
    // name is what fails.
    auto wrongHost = WebRequest::Get(https->Url("/echo", "127.0.0.1"));
    wrongHost->SetCaFile(certificate->CertPath());
    Send(wrongHost);
    EXPECT_EQ(wrongHost->Result(), WebRequestResult::ConnectionError);

    // The right host but no certificate file, so the chain has no known root. Each refused case
    // differs from the accepted one in a single point.
    auto untrusted = WebRequest::Get(https->Url("/echo", "localhost"));
    Send(untrusted);
    EXPECT_EQ(untrusted->Result(), WebRequestResult::ConnectionError);
}

// A request without an upload body once sent whatever was on standard input and blocked
// the main thread inside the frame's pump while standard input stayed open.
TEST_F(WebRequestTest, BodilessRequestsSendAnEmptyBodyWithoutReadingStandardInput) {
    support::StdinPipe input("typed secret\n", 4s);
    // Methods that normally carry a body are the ones that matter here: without one, the request
    // must say that the body is empty and not look for it elsewhere.
    for (const char* method : {"POST", "PUT", "PATCH"}) {
        SCOPED_TRACE(method);
        auto request = Send(WebRequest::Create(http->Url("/echo"), method));
        EXPECT_EQ(request->Result(), WebRequestResult::Success);
        support::ExpectEmptyBody(http->Last(), method);
    }
    EXPECT_FALSE(input.Released());
    // The text is still there in full, so no part of it was read and sent.
    EXPECT_EQ(input.Unread(), "typed secret\n");
}

TEST_F(WebRequestTest, RedirectsFollowTheMethodAndBodyRules) {
    for (const auto& row : support::kRedirectCases) {
        SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.status));
        // Cleared for each row, so that the check at the end cannot be met by the request of the
        // row before.
        http->Forget();
        auto request = WebRequest::Create(http->Url("/redirect/" + std::to_string(row.status)), row.method);
        if (support::CarriesPayload(row))
            request->SetUploadHandler(UploadHandlerRaw{{'p', 'a', 'y', 'l', 'o', 'a', 'd'}, "text/plain"});
        request->SetRequestHeader("X-Token", "t1");
        Send(request);
        EXPECT_EQ(request->Result(), WebRequestResult::Success);
        // The status is that of the final answer, not of the redirect that led to it.
        EXPECT_EQ(request->ResponseCode(), 200);
        EXPECT_EQ(request->UploadProgress(), 1.0f);  // a hop without the body does not undo it
        support::ExpectRedirected(http->Last(), row);
    }
}

TEST_F(WebRequestTest, HttpsNeverContinuesOnPlainHttp) {
    // A redirect that stays on https is followed, so the refusal below is about the change of
    // scheme and not about redirects as such.
    auto secure = WebRequest::Get(https->Url("/redirect/302", "localhost"));
    secure->SetCaFile(certificate->CertPath());
    Send(secure);
    EXPECT_EQ(secure->Result(), WebRequestResult::Success);
    EXPECT_EQ(secure->Text(), "echo");

    // The target is the other server's real address, which would answer if the request went there.
    auto refused = WebRequest::Get(https->Url("/redirect-to?url=" + http->Url("/headers"), "localhost"));
    refused->SetCaFile(certificate->CertPath());
    Send(refused);
    EXPECT_EQ(refused->Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(refused->Error().find("redirect from https to plain http"), std::string::npos)
        << refused->Error();
    EXPECT_NE(http->Last().target, "/headers");  // never reached
}

TEST_F(WebRequestTest, ResponseBodyOverTheLimitIsAProcessingErrorAndFreed) {
    struct Row {
        std::string path;
        std::optional<std::size_t> limit;  // nullopt: the default
        std::size_t size;                  // 0: over the limit
    };
    // The limit itself is still allowed: 1000 bytes pass and 1001 do not. It counts decoded bytes,
    // so a body of about 1 KB on the wire is refused once it unpacks beyond 65,536. The last row
    // unpacks to 68,157,440 bytes, above the default of 67,108,864.
    const Row rows[] = {
        {"/bytes/1000", 1000, 1000},
        {"/bytes/1001", 1000, 0},
        {"/gzip/1000", 1000, 1000},
        {"/gzip/1000000", 64 * 1024, 0},                // about 1 KB on the wire
        {"/gzip/" + std::to_string(65u << 20), {}, 0},  // about 65 KB on the wire
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto request = WebRequest::Get(http->Url(row.path));
        if (row.limit)
            request->SetMaxResponseBytes(*row.limit);
        Send(request);
        // The status stays 200 even for a refused body, so a caller has to look at Result() as
        // well.
        EXPECT_EQ(request->ResponseCode(), 200);
        if (row.size != 0) {
            EXPECT_EQ(request->Result(), WebRequestResult::Success);
            EXPECT_EQ(request->Bytes().size(), row.size);
        } else {
            EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
            // The fallback repeats the default limit of 64 MiB and has to change along with it.
            EXPECT_EQ(request->Error(), "the response body is larger than the limit of " +
                                            std::to_string(row.limit.value_or(64u << 20)) + " bytes");
            EXPECT_TRUE(request->Bytes().empty());
            // Zero capacity shows that the memory was given back; a mere clear() would keep what
            // had been received so far.
            EXPECT_EQ(request->Bytes().capacity(), 0u);
        }
    }
}

TEST_F(WebRequestTest, MisuseIsRefused) {
    auto request = WebRequest::Get(http->Url("/echo"));
    // A line break inside a value would start a new header line. A space in a name or in the
    // method would break the syntax in the same way, so each is refused when it is set, before
    // anything is sent.
    EXPECT_THROW(request->SetRequestHeader("X-Evil", "a\r\nX-Injected: 1"), std::invalid_argument);
    EXPECT_THROW(request->SetRequestHeader("Bad Name", "v"), std::invalid_argument);
    EXPECT_THROW(WebRequest::Create(http->Url("/echo"), "GET /x"), std::invalid_argument);
    // The refused calls leave the request usable: it can still be sent and finished.
    Send(request);
    // A request is good for one sending, and its settings are closed afterwards. Both are misuse
    // of the order of calls, hence logic_error and not invalid_argument.
    EXPECT_THROW((void)request->SendWebRequest(), std::logic_error);
    EXPECT_THROW(request->SetTimeout(3), std::logic_error);
}

}  // namespace
}  // namespace engine
