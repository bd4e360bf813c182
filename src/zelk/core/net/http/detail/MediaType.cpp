/*
 * Works on string_views into the caller's text and copies only the charset it returns.
 * IsValidMediaType and CharsetOf share one splitter, ForEachPart, which passes trimmed parts to a
 * callback until that returns false. Both callbacks keep a `first` flag to tell the type/subtype
 * part from the parameters. MediaTypeOf and CharsetOf do not validate, so they also give results
 * for values that IsValidMediaType refuses.
 */
#include "zelk/core/net/http/detail/MediaType.h"

#include <cctype>
#include <cstring>

namespace zelk::core::detail {
namespace {

bool IsTokenChar(char c) {
    if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127)
        return false;
    return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool IsQuotedString(std::string_view s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return false;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            // An escape consumes the next character, which must not be the closing quote: in the
            // four characters "a\" the backslash at index 2 moves i to 3, 3 + 1 reaches the size,
            // and the string is refused.
            if (++i + 1 >= s.size())
                return false;
        } else if (c == '"' || (c < 32 && c != '\t') || c == 127) {
            return false;
        }
    }
    return true;
}

// Splits at ';' outside quoted strings.
template <class F>
bool ForEachPart(std::string_view value, F&& part) {
    std::size_t start = 0;
    bool quoted = false;
    // The bound includes size() so that the text after the last ';' is passed on too: "a/b;" gives
    // "a/b" and then an empty part, and an empty value gives one empty part.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size()) {
            if (value[i] == '"')
                quoted = !quoted;
            if (value[i] == '\\' && quoted) {
                ++i;
                continue;
            }
            if (value[i] != ';' || quoted)
                continue;
        }
        if (!part(Trim(value.substr(start, i - start))))
            return false;
        start = i + 1;
    }
    return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsToken(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s) {
        if (!IsTokenChar(c))
            return false;
    }
    return true;
}

bool IsValidMediaType(std::string_view value) {
    bool first = true;
    return ForEachPart(value, [&](std::string_view part) {
        if (first) {
            first = false;
            // Only the first slash splits, so "a/b/c" leaves "b/c", which fails as a token because
            // of its '/'.
            const auto slash = part.find('/');
            return slash != std::string_view::npos && IsToken(part.substr(0, slash)) &&
                   IsToken(part.substr(slash + 1));
        }
        const auto eq = part.find('=');
        // This also refuses a trailing ';', whose part is empty.
        if (eq == std::string_view::npos)
            return false;
        const auto name = Trim(part.substr(0, eq));
        const auto val = Trim(part.substr(eq + 1));
        return IsToken(name) && (IsToken(val) || IsQuotedString(val));
    });
}

std::string_view MediaTypeOf(std::string_view value) {
    return Trim(value.substr(0, value.find(';')));
}

std::optional<std::string> CharsetOf(std::string_view value) {
    std::optional<std::string> charset;
    bool first = true;
    ForEachPart(value, [&](std::string_view part) {
        if (first) {
            first = false;
            return true;
        }
        const auto eq = part.find('=');
        if (eq == std::string_view::npos || !EqualsIgnoreCase(Trim(part.substr(0, eq)), "charset"))
            return true;
        auto val = Trim(part.substr(eq + 1));
        if (val.size() >= 2 && val.front() == '"' && val.back() == '"')
            val = val.substr(1, val.size() - 2);
        // Returning false ends the walk, so the first charset wins. A bare "charset=" yields an
        // empty string rather than nullopt; DecodeText treats both as UTF-8.
        charset = std::string(val);
        return false;
    });
    return charset;
}

}  // namespace zelk::core::detail
