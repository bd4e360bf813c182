/*
 * Adds a fixed set of routes to the local server and keeps a copy of the latest request. Both
 * constructors register the routes through AddRoutes(), before Start() can run. Server threads
 * write _last in the post-routing hook while tests read or reset it, so each access takes _mutex.
 */
#include "support/RecordingHttpServer.h"

#include <chrono>

namespace zelk::core::test {

RecordingHttpServer::RecordingHttpServer() {
    AddRoutes();
}

RecordingHttpServer::RecordingHttpServer(const TestCertificate& certificate) : LocalHttpServer(certificate) {
    AddRoutes();
}

RecordingHttpServer::~RecordingHttpServer() {
    // Opening the gate first frees a waiting /slow handler, which could otherwise hold up Stop()
    // for as long as ten seconds. Stop() is called here, not left to the base destructor, because
    // the hook uses _mutex and _last, which are gone by then.
    _slow->Open();
    Stop();
}

SeenRequest RecordingHttpServer::Last() const {
    std::lock_guard lock(_mutex);
    return _last;
}

void RecordingHttpServer::Forget() {
    std::lock_guard lock(_mutex);
    _last = {};
}

void RecordingHttpServer::AddRoutes() {
    auto& s = Server();
    // Runs after every handler and before the response is written, so a client that has
    // its answer finds its request recorded.
    s.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(_mutex);
        _last = {req.method, req.target, req.body, req.headers, req.remote_port};
    });
    auto echo = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("echo", "text/plain");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Patch("/echo", echo);
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // The route pattern admits digits only, so /status/404 yields the match "404" and status
        // 404.
        res.status = std::stoi(req.matches[1]);
        res.set_header("X-Reason", "gone");
        res.set_content("status " + std::string(req.matches[1]), "text/plain");
    });
    s.Get("/headers", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Multi", "one");
        // set_header() adds to a multimap, so the second call keeps the first value.
        res.set_header("X-Multi", "two");
        res.set_content(R"({"a":1})", "application/json");
    });
    // The handler holds its own reference to the gate, independent of this object's member.
    s.Get("/slow", [slow = _slow](const httplib::Request&, httplib::Response& res) {
        (void)slow->Wait(std::chrono::seconds(10));
        res.set_content("late", "text/plain");
    });
}

}  // namespace zelk::core::test
