// `HttpHeaderMap`: header name -> values, names compared without regard to ASCII case
// ("content-type" and "Content-Type" are one entry), values in the order received.
// The header map of every `IHttpResult` and of request messages.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::core {

/// Orders header names without regard to ASCII case, so one name in any case is one entry.
struct HeaderNameLess {
    using is_transparent = void;  ///< Lets the map look names up by std::string_view.
    /// True when `a` sorts before `b` with ASCII letters compared in lower case.
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    }

private:
    static char Lower(char c) noexcept {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
};

using HttpHeaderMap = std::map<std::string, std::vector<std::string>, HeaderNameLess>;

}  // namespace zelk::core
