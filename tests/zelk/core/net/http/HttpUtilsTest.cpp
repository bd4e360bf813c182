/*
 * Checks how HttpUtils turns a caller's arguments into a JSON POST, signs it on request and
 * decodes the answer. A local server records each body, so the tests compare the exact text sent.
 * A fake clock and a fixed salt make the signature predictable. Signing changes the caller's own
 * object, and for that reason some tests look at the arguments again after the call. The salt is a
 * process-wide setting that SetUp installs before each test.
 */
#include "zelk/core/net/http/HttpUtils.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "testkit/Await.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/CodecUtils.h"

namespace zelk::core {
namespace {

using namespace std::chrono_literals;
using zelk::test::Await;
using Json = nlohmann::ordered_json;

struct Answer {
    bool ok = false;
    int x = 0;
};
// Generates the JSON conversions for Answer. Reading requires both keys to be present, since this
// form of the macro has no defaults.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Answer, ok, x)

constexpr const char* Salt = "s3cr3t-salt-0042";
constexpr int64_t NowMs = 1700000123456;
// Whole seconds, rounded down: 1700000123456 ms gives 1700000123. This is the form in which the
// time enters both the body and the signature.
constexpr int64_t NowSec = NowMs / 1000;

class HttpUtilsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new test::RecordingHttpServer();
        server->Server().Post("/api", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ok":true,"x":5})", "application/json");
        });
        server->Server().Post("/api-bad", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>", "text/html");
        });
        server->Start();
    }
    static void TearDownTestSuite() { delete server; }
    void SetUp() override {
        server->Forget();
        BuildSettings::Set("GatewaySalt", Salt);
    }
    void TearDown() override { BuildSettings::Set("GatewaySalt", ""); }

    static std::string Url(std::string_view path) { return server->Url(path); }
    static std::string Body() { return server->Last().body; }

    static inline test::RecordingHttpServer* server = nullptr;
    async::ManualDispatcher _dispatcher;
    async::ScopedDispatcher _current{_dispatcher};
    // Holds the time still, so that the Time value and the signature can be worked out before the
    // request is made.
    test::FakeClock clock{NowMs};
};

TEST_F(HttpUtilsTest, UnsignedBodyIsExactlyTheCallersObject) {
    ObjectMap map{{"a", 1}, {"name", "名字"}, {"vip", true}};
    EXPECT_EQ(Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), map)),
              Json::parse(R"({"ok":true,"x":5})"));
    // Compact JSON in the caller's key order, with text outside ASCII left as it is and not
    // escaped.
    EXPECT_EQ(Body(), R"({"a":1,"name":"名字","vip":true})");
    EXPECT_FALSE(server->Last().HasHeader("Content-Type"));

    Json json = Json::parse(R"({"z":[1,2],"a":{"b":null}})");
    (void)Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), json));
    EXPECT_EQ(Body(), R"({"z":[1,2],"a":{"b":null}})");
    EXPECT_FALSE(server->Last().HasHeader("Content-Type"));
    // An unsigned call leaves the argument object alone; only signing writes Time and Sign into
    // it.
    EXPECT_FALSE(json.contains("Time"));
}

TEST_F(HttpUtilsTest, SignedBodyCarriesTimeAndSignOverSortedPairsAndSalt) {
    // The signed text is "a=1&Time=1700000123" with the salt put directly behind it, without a
    // separator. The pairs are sorted without regard to case: in byte order the capital T of Time
    // would come before a.
    const std::string expectedSign = CodecUtils::Md5String("a=1&Time=" + std::to_string(NowSec) + Salt);
    // Sorting applies only to the signed text. The body keeps the order of insertion: the caller's
    // keys, then Time, then Sign.
    const std::string expectedBody =
        R"({"a":1,"Time":)" + std::to_string(NowSec) + R"(,"Sign":")" + expectedSign + R"("})";

    ObjectMap map{{"a", 1}};
    (void)Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), map, true));
    EXPECT_EQ(Body(), expectedBody);
    // The signature is written back into the caller's map, so reusing the map for another call
    // also sends the old values into the next signature.
    EXPECT_EQ(map.at("Sign"), expectedSign);

    Json json{{"a", 1}};
    (void)Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), json, true));
    EXPECT_EQ(Body(), expectedBody);
}

// Reusing signed arguments is allowed but gives another signature. The Sign left by the first call
// counts as an ordinary pair and sorts between a and Time. The new values then replace the old
// ones in place, so the body has each key once and in the same order.
TEST_F(HttpUtilsTest, SigningTwiceSignsOverTheFirstSignAndReplacesIt) {
    Json args{{"a", 1}};
    (void)Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), args, true));
    const std::string first = args["Sign"];
    (void)Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), args, true));
    const std::string second = args["Sign"];
    EXPECT_EQ(second, CodecUtils::Md5String("a=1&Sign=" + first + "&Time=" + std::to_string(NowSec) + Salt));
    EXPECT_EQ(Body(), R"({"a":1,"Time":)" + std::to_string(NowSec) + R"(,"Sign":")" + second + R"("})");
}

TEST_F(HttpUtilsTest, TypedAnswersAreDecodedAndBadOnesFailTheTask) {
    ObjectMap map{{"q", 1}};
    const Answer answer = Await(_dispatcher, HttpUtils::RequestApiAsync<Answer>(Url("/api"), map));
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.x, 5);

    Json json{{"q", 1}};
    // The server answers normally, but with HTML. The typed call has no null to return, so the
    // error reaches the caller as an exception from the awaited task.
    EXPECT_THROW(Await(_dispatcher, HttpUtils::RequestApiAsync<Answer>(Url("/api-bad"), json)),
                 FormatException);
    EXPECT_THROW(Await(_dispatcher, HttpUtils::RequestApiAsync<Answer>(Url("/api-bad"), map)),
                 FormatException);
}

TEST_F(HttpUtilsTest, EncodingErrorsFailTheTaskBeforeAnythingIsSent) {
    // Time and Sign have to be added as members, which an array cannot take, so signing fails
    // before a request is built.
    Json notAnObject = Json::array({1, 2});
    EXPECT_THROW(Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), notAnObject, true)),
                 ArgumentException);
    BuildSettings::Set("GatewaySalt", "");
    ObjectMap map{{"a", 1}};
    EXPECT_THROW(Await(_dispatcher, HttpUtils::RequestApiAsync(Url("/api"), map, true)),
                 InvalidOperationException);
    // Covers both failed calls above, since the record was last cleared in SetUp.
    EXPECT_TRUE(server->Last().method.empty());
}

TEST_F(HttpUtilsTest, UnreachableGatewayGivesJsonNullWithTheCoreClient) {
    test::LogCapture log;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(test::LocalHttpServer::ClosedPort()) + "/api";
    ObjectMap map{{"a", 1}};
    // The untyped call reports a failed exchange as JSON null and does not throw, unlike the typed
    // one, which has no such value.
    EXPECT_TRUE(Await(_dispatcher, HttpUtils::RequestApiAsync(url, map, true)).is_null());
    // The failure is logged, and no record at any level may contain the salt.
    for (const auto& record : log.Records())
        EXPECT_EQ(record.text.find(Salt), std::string::npos) << record.text;
}

TEST_F(HttpUtilsTest, WebhookPostsCompactTextMessageAsJson) {
    Await(_dispatcher, HttpUtils::SendFeiShuMsg(Url("/echo"), "hi \"you\""));
    const auto seen = server->Last();
    // The quotes in the message are escaped, so the text cannot break out of its JSON string.
    EXPECT_EQ(seen.body, R"({"msg_type":"text","content":{"text":"hi \"you\""}})");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    // A failed post completes silently.
    test::LogCapture log;
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::LocalHttpServer::ClosedPort());
    EXPECT_NO_THROW(Await(_dispatcher, HttpUtils::SendFeiShuMsg(closed, "x")));
}

}  // namespace
}  // namespace zelk::core
