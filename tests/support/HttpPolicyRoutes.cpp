/*
 * Registers routes that answer with redirects, bodies of a requested size and gzip streams, and
 * checks the requests a server recorded. The number in a path picks the status or size, so one
 * route serves many cases; the expectations compare a request with the bodiless form or with a
 * RedirectCase row.
 */
#include "support/HttpPolicyRoutes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelk::core::test {

std::string GzipZeros(std::size_t size) {
    httplib::detail::gzip_compressor gzip;
    const std::string chunk(64 * 1024, '\0');
    std::string out;
    const auto append = [&out](const char* data, size_t length) {
        out.append(data, length);
        return true;
    };
    // The loop runs at least once so that size 0 still ends the stream. 150000 bytes go in as
    // 65536, 65536 and 18928, the last flagged as final.
    do {
        const std::size_t length = std::min(size, chunk.size());
        size -= length;
        gzip.compress(chunk.data(), length, size == 0, append);
    } while (size > 0);
    return out;
}

void AddPolicyRoutes(httplib::Server& server) {
    const auto redirect = [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_header("Location", "/echo");
    };
    const std::string pattern = R"(/redirect/(\d+))";
    server.Get(pattern, redirect);
    server.Post(pattern, redirect);
    server.Put(pattern, redirect);
    server.Patch(pattern, redirect);
    server.Delete(pattern, redirect);
    server.Get("/redirect-to", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect(req.get_param_value("url"), 302);
    });
    server.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const std::size_t size = std::stoull(req.matches[1]);
        // The provider is called again for the remainder until size bytes are sent, so a large
        // body is not built in memory whole.
        res.set_content_provider(size, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const std::string chunk(std::min<size_t>(length, 64 * 1024), 'z');
                                     return sink.write(chunk.data(), chunk.size());
                                 });
    });
    server.Get(R"(/gzip/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // The body is already compressed; this header tells the client to inflate it, so a short
        // transfer can grow into a large response.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(GzipZeros(std::stoull(req.matches[1])), "application/octet-stream");
    });
}

void ExpectEmptyBody(const SeenRequest& seen, const std::string& method) {
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.Header("Content-Length"), "0");
    EXPECT_FALSE(seen.HasHeader("Content-Type"));
}

void ExpectRedirected(const SeenRequest& seen, const RedirectCase& row) {
    EXPECT_EQ(seen.target, "/echo");
    EXPECT_EQ(seen.method, row.nextMethod);
    // A POST answered by 302 expects an empty body, while a PUT answered by 302 keeps "payload"
    // and text/plain.
    EXPECT_EQ(seen.body, row.bodyKept ? "payload" : "");
    EXPECT_EQ(seen.Header("Content-Type"), row.bodyKept ? "text/plain" : "");
    EXPECT_EQ(seen.Header("X-Token"), "t1");
}

}  // namespace zelk::core::test
