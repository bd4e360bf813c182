/*
 * Encodes each key and value separately, then joins them, so a '&' or '=' inside an argument
 * cannot be taken for a separator.
 */
#include "zelk/core/net/http/HttpQuery.h"

namespace zelk::core {

namespace {
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
}  // namespace

std::string HttpQuery::Escape(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte above 0x7F would be negative and give a wrong index into
        // Digits.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // The high four bits give the first digit, the low four the second: a space, 0x20,
            // becomes "%20".
            out += Digits[c >> 4];
            out += Digits[c & 0x0F];
        }
    }
    return out;
}

std::string HttpQuery::Build(const HttpArgs& args) {
    std::string query;
    for (const auto& [key, value] : args) {
        // Each entry adds at least '=', so the query is empty only before the first one, even when
        // a key is "".
        if (!query.empty())
            query += '&';
        query += Escape(key);
        query += '=';
        query += Escape(value);
    }
    return query;
}

std::string HttpQuery::AppendToUrl(std::string_view url, const HttpArgs& args) {
    std::string result(url);
    const std::string query = Build(args);
    if (!query.empty()) {
        result += '?';
        result += query;
    }
    return result;
}

}  // namespace zelk::core
