// A `LocalHttpServer` with the routes the HTTP tests share, recording the last request
// it received on any route. Add routes of your own on `Server()` before `Start()`.
//
//   /echo      GET POST PUT DELETE PATCH: answers 200 "echo" (text/plain)
//   /status/N  answers status N with body "status N" and header X-Reason: gone
//   /headers   header X-Multi twice (one, two) and the JSON body {"a":1}
//   /slow      waits for `OpenSlow()` (at most 10 s), then answers "late"
//
// `Last()` may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "support/Gate.h"
#include "support/LocalHttpServer.h"

namespace zelk::core::test {

struct SeenRequest {
    std::string method;
    std::string target;  // path and raw query
    std::string body;
    httplib::Headers headers;
    int remotePort = 0;

    bool HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string Header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class RecordingHttpServer : public LocalHttpServer {
public:
    RecordingHttpServer();
    explicit RecordingHttpServer(const TestCertificate& certificate);
    ~RecordingHttpServer();

    SeenRequest Last() const;
    /// Forgets the last request (`Last().method` is then empty).
    void Forget();
    /// Releases every waiting and later /slow request.
    void OpenSlow() { _slow->Open(); }

private:
    void AddRoutes();

    mutable std::mutex _mutex;
    SeenRequest _last;
    std::shared_ptr<Gate> _slow = std::make_shared<Gate>();
};

}  // namespace zelk::core::test
