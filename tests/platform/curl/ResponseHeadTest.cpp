/*
 * Feeds raw header lines, line ends included, to a ResponseHead and checks which response it ends
 * up describing and when that response counts as complete. A new status line starts over, so after
 * a redirect or an interim 100 the later response is the one reported.
 */
#include "platform/curl/ResponseHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace curlsupport {
namespace {

ResponseHead Read(const std::vector<std::string>& lines) {
    ResponseHead head;
    for (const std::string& line : lines)
        head.OnLine(line);
    return head;
}

TEST(ResponseHead, IsCompleteOnlyOnceTheBlankLineOfTheLastResponseArrived) {
    const struct {
        const char* why;
        std::vector<std::string> lines;
        bool complete;
        int status;
    } rows[] = {
        {"nothing", {}, false, 0},
        {"status line only", {"HTTP/1.1 200 OK\r\n"}, false, 200},
        {"fields, no blank line", {"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n"}, false, 200},
        {"whole", {"HTTP/1.1 204 No Content\r\n", "\r\n"}, true, 204},
        {"HTTP/2, bare line ends", {"HTTP/2 404 \n", "a: b\n", "\n"}, true, 404},
        {"a blank line before any status line", {"\r\n"}, false, 0},
        {"a 100, then the answer cut",
         {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"},
         false,
         200},
        {"a redirect, then the whole answer",
         {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
         true,
         200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const ResponseHead head = Read(row.lines);
        EXPECT_EQ(head.Complete(), row.complete);
        EXPECT_EQ(head.StatusCode(), row.status);
        // A complete head is not enough: the transfer itself must also have succeeded, so a
        // receive error turns even the whole responses down.
        EXPECT_EQ(IsCompleteAnswer(CURLE_OK, head), row.complete);
        EXPECT_FALSE(IsCompleteAnswer(CURLE_RECV_ERROR, head));
    }
}

TEST(ResponseHead, KeepsTheLastResponsesFieldsAndIgnoresTrailers) {
    // The redirect's Location is dropped, the line starting with a tab continues X-Long to "a b",
    // and the lines without a name or a colon are skipped. X-Trailer comes after the blank line,
    // so three fields remain, with the repeated X-Multi kept as its own entry.
    const ResponseHead head =
        Read({"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n", "HTTP/1.1 200  All good \r\n",
              "X-Multi: one\r\n", "X-Long: a\r\n", "\t b\r\n", ": no name\r\n", "no colon\r\n",
              "x-multi:two\r\n", "\r\n", "X-Trailer: after the body\r\n", "\r\n"});
    EXPECT_TRUE(head.StatusLineSeen());
    EXPECT_EQ(head.StatusLine(), "HTTP/1.1 200  All good");
    EXPECT_EQ(head.ReasonPhrase(), "All good");
    ASSERT_EQ(head.Fields().size(), 3u);
    EXPECT_EQ(head.Fields()[0].Name, "X-Multi");
    EXPECT_EQ(head.Fields()[1].Value, "a b");
    EXPECT_EQ(head.Fields()[2].Name, "x-multi");
    EXPECT_EQ(head.Fields()[2].Value, "two");
}

}  // namespace
}  // namespace curlsupport
