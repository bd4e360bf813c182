/*
 * Checks that CurlPolicy::UrlForLog strips credentials, query and fragment from a URL while
 * keeping scheme, host, port and path.
 */
#include "platform/curl/CurlPolicy.h"

#include <gtest/gtest.h>

namespace curlsupport {
namespace {

TEST(CurlPolicy, UrlForLogLeavesOutCredentialsQueryAndFragment) {
    // A missing scheme doesn't stop the cut at "?", and a URL with nothing to hide comes back
    // unchanged.
    const struct {
        const char* url;
        const char* shown;
    } rows[] = {
        {"https://h:8/api?sign=x&time=1", "https://h:8/api"},
        {"http://user:pw@h/p#frag", "http://h/p"},
        {"http://h/p@q?x=@", "http://h/p@q"},  // an "@" in the path is not credentials
        {"https://user@h", "https://h"},
        {"http://h", "http://h"},
        {"no-scheme/x?y", "no-scheme/x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(CurlPolicy::UrlForLog(row.url), row.shown);
    }
}

}  // namespace
}  // namespace curlsupport
