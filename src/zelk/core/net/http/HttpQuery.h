// `HttpQuery`: query strings of GET requests. Keys and values are percent-encoded
// (RFC 3986: everything but A-Z a-z 0-9 - . _ ~ becomes %XX), so any text can be sent
// and the URL stays valid; entries are joined as key=value&key=value in map order.
//
//   HttpQuery::AppendToUrl("http://h/p", {{"a", "1"}, {"b", "x y"}});  // http://h/p?a=1&b=x%20y
//
// Stateless, any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zelk::core {

/// The query arguments of `GetAsync`: key -> value.
using HttpArgs = std::map<std::string, std::string>;

class HttpQuery {
public:
    /// The encoded query text, "" for no arguments.
    static std::string Build(const HttpArgs& args);
    /// `url` + "?" + the query when there are arguments (a "?" is added even if the URL
    /// already has a query); `url` unchanged otherwise.
    static std::string AppendToUrl(std::string_view url, const HttpArgs& args);
    /// Percent-encoding of every byte outside the unreserved set, upper-case hex.
    static std::string Escape(std::string_view text);
};

}  // namespace zelk::core
