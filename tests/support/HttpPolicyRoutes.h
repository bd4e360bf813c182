// Routes and cases for the transfer rules both HTTP stacks share: redirects and the
// response size limit. Add the routes to a `LocalHttpServer` (or `RecordingHttpServer`,
// whose /echo answers the redirects) before `Start()`.
//
//   /redirect/N           any method: status N, Location /echo (relative)
//   /redirect-to?url=U    GET: 302 to U
//   /bytes/N              N bytes "z" (application/octet-stream, never compressed)
//   /gzip/N               N zero bytes, sent gzip-encoded (Content-Encoding: gzip)
//
//   test::AddPolicyRoutes(server.Server());
//   for (const auto& row : test::kRedirectCases) { ... }
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "support/RecordingHttpServer.h"

namespace zelk::core::test {

/// One redirect rule: a `method` request answered by `status` continues as a
/// `nextMethod` request that keeps the body (`bodyKept`) or sends none. Rows whose
/// method carries a body send "payload" as text/plain.
struct RedirectCase {
    const char* method;
    int status;
    const char* nextMethod;
    bool bodyKept;
};

inline const std::vector<RedirectCase> kRedirectCases = {
    {"POST", 301, "GET", false},      {"POST", 302, "GET", false},   {"POST", 303, "GET", false},
    {"POST", 307, "POST", true},      {"POST", 308, "POST", true},   {"PUT", 301, "PUT", true},
    {"PUT", 302, "PUT", true},        {"PUT", 303, "GET", false},    {"PUT", 307, "PUT", true},
    {"PUT", 308, "PUT", true},        {"PATCH", 303, "GET", false},  {"PATCH", 307, "PATCH", true},
    {"DELETE", 302, "DELETE", false}, {"DELETE", 303, "GET", false}, {"DELETE", 308, "DELETE", false},
    {"GET", 303, "GET", false},       {"HEAD", 303, "HEAD", false},
};

inline bool CarriesPayload(const RedirectCase& row) {
    const std::string method = row.method;
    return method == "POST" || method == "PUT" || method == "PATCH";
}

void AddPolicyRoutes(httplib::Server& server);

/// What a bodiless `method` request must look like on arrival: an empty body with
/// "Content-Length: 0" and no Content-Type (gtest expectations).
void ExpectEmptyBody(const SeenRequest& seen, const std::string& method);
/// What the last request of a `row` redirect must look like at /echo: its method, the
/// body and its Content-Type kept or dropped, the header "X-Token: t1" kept.
void ExpectRedirected(const SeenRequest& seen, const RedirectCase& row);

/// `size` zero bytes as one gzip stream.
std::string GzipZeros(std::size_t size);

}  // namespace zelk::core::test
