// Answers whose connection closes inside the response headers, for every HTTP path's test
// of the one completion rule (`curlsupport::IsCompleteAnswer`): libcurl ends each of them
// with CURLE_OK, as if an empty answer had arrived. `CutAnswerServer` sends whichever the
// test names and expects a failed request. Its "/moved" (the redirect row's target)
// answers in full, so a path that follows a cut redirect shows up as a success.
//
//   zelk::test::CutAnswerServer server;
//   for (const auto& cut : zelk::test::kCutAnswers) {
//       SCOPED_TRACE(cut.why);
//       server.Answer(cut.bytes);
//       ... request server.Url("/cut"), expect a failure ...
//   }
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>

#include "support/assetpkg/RawHttpServer.h"

namespace zelk::test {

struct CutAnswer {
    const char* why;
    std::string_view bytes;  ///< Sent, then the connection closes.
};

inline constexpr std::array<CutAnswer, 5> kCutAnswers{{
    {"after the status line", "HTTP/1.1 200 OK\r\n"},
    {"inside a header field", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Half: val"},
    {"before the blank line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n"},
    {"inside a redirect's head", "HTTP/1.1 302 Found\r\nLocation: /moved\r\nConnection: close\r\n"},
    {"inside the answer after a 100",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nConnection: close\r\n"},
}};

/// The control: a whole head and an empty body ended by the close; a complete answer.
inline constexpr std::string_view kWholeEmptyAnswer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";

/// A loopback server that sends the answer last given to `Answer` to every request but
/// "/moved", which gets a whole 200 answer "moved".
class CutAnswerServer {
public:
    CutAnswerServer()
        : _server([this](const RawRequest& req, RawConnection& c) {
              c.Send(req.path == "/moved" ? RawHttpServer::Answer("moved") : Current());
          }) {}
    /// What the next requests get (then the connection closes).
    void Answer(std::string_view bytes) {
        std::lock_guard lock(_mutex);
        _answer = bytes;
    }
    /// `path` on this server.
    std::string Url(const std::string& path) const { return _server.Url(path); }

private:
    std::string Current() {
        std::lock_guard lock(_mutex);
        return _answer;
    }

    std::mutex _mutex;
    std::string _answer;
    RawHttpServer _server;  // last: its threads stop before the answer goes
};

}  // namespace zelk::test
