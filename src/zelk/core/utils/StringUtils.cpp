/*
 * Walks UTF-8 text one code point at a time and builds repaired, reversed and camel-cased copies,
 * the hash and the Chinese check from that walk. Ill-formed bytes reach each visitor as U+FFFD
 * with their byte range, so it can replace them or copy them. Version packing and path splitting
 * search for single bytes instead, which works because '.' and '/' never occur inside a multi-byte
 * UTF-8 sequence.
 */
#include "zelk/core/utils/StringUtils.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "zelk/core/helpers/StringConverter.h"

namespace zelk::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

const uint8_t* Bytes(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

/// Calls `visit(codePoint, begin, end, illFormed)` for each code point of `s` (bytes
/// [begin, end)); an ill-formed sequence (its maximal subpart) comes as U+FFFD.
template <class Visit>
void ForEachCodePoint(std::span<const uint8_t> s, Visit&& visit) {
    const uint8_t* p = s.data();
    const size_t length = s.size();
    size_t i = 0;
    while (i < length) {
        const size_t begin = i;
        UChar32 c;
        // Moves i past the sequence, by at least one byte even when it is ill-formed, so the loop
        // ends; a negative c marks the ill-formed case.
        U8_NEXT(p, i, length, c);
        visit(c < 0 ? 0xFFFD : c, begin, i, c < 0);
    }
}

void AppendCodePoint(std::string& out, UChar32 c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buffer, n, U8_MAX_LENGTH, c, error);
    if (error) {
        out += kReplacement;
        return;
    }
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

}  // namespace

std::string StringUtils::BytesToString(std::span<const uint8_t> data) {
    std::string out;
    out.reserve(data.size());
    const char* chars = reinterpret_cast<const char*>(data.data());
    size_t copiedTo = 0;  // bytes before this offset are already in `out`
    ForEachCodePoint(data, [&](UChar32, size_t begin, size_t end, bool illFormed) {
        if (!illFormed)
            return;
        // Well-formed runs are copied in one piece, only when a bad sequence or the end is
        // reached. For the bytes 41 FF 42 this appends "A", then U+FFFD, and the append after the
        // walk adds "B".
        out.append(chars + copiedTo, begin - copiedTo);
        out += kReplacement;
        copiedTo = end;
    });
    out.append(chars + copiedTo, data.size() - copiedTo);
    return out;
}

std::vector<uint8_t> StringUtils::StringToBytes(std::string_view data) {
    return std::vector<uint8_t>(Bytes(data), Bytes(data) + data.size());
}

std::string StringUtils::ToCamelCase(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    bool wordStart = true;
    ForEachCodePoint(std::span(Bytes(str), str.size()), [&](UChar32 c, size_t begin, size_t end, bool) {
        if (c == '_' || c == ' ') {
            wordStart = true;
            return;
        }
        // wordStart stays set through a run of separators, so "__a" gives "A". Code points above
        // U+FFFF are copied with their case unchanged.
        if (wordStart && c <= 0xFFFF) {
            AppendCodePoint(out, u_toupper(c));
        } else {
            out.append(str.substr(begin, end - begin));
        }
        wordStart = false;
    });
    return out;
}

bool StringUtils::HasChinese(std::string_view str) {
    bool found = false;
    ForEachCodePoint(std::span(Bytes(str), str.size()),
                     [&](UChar32 c, size_t, size_t, bool) { found = found || (c >= 0x4E00 && c <= 0x9FA5); });
    return found;
}

int32_t StringUtils::VersionStringToInt(std::string_view versionStr) {
    uint32_t result = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = versionStr.find('.', start);
        const auto piece = versionStr.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Each step moves the earlier pieces up two decimal digits: "1.2.3" goes 1, 102, 10203.
        // Packed values sort like versions only while the pieces after the first stay within 0 to
        // 99 and the total fits 32 bits.
        result = result * 100u + static_cast<uint32_t>(StringConverter::ConvertTo<int32_t>(piece));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return static_cast<int32_t>(result);
}

void StringUtils::SplitPathToDirAndName(std::string_view path, std::string& dir, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        dir.clear();
        name.assign(path);
        return;
    }
    // The slash goes to neither part, so "/a" gives an empty dir. `path` must not view the storage
    // of `dir`, which is overwritten before the name is read.
    dir.assign(path.substr(0, slash));
    name.assign(path.substr(slash + 1));
}

std::string StringUtils::Reverse(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::vector<std::pair<size_t, size_t>> spans;
    ForEachCodePoint(std::span(Bytes(s), s.size()), [&](UChar32, size_t begin, size_t end, bool illFormed) {
        // npos cannot be a real start offset, so it marks a sequence to be written as U+FFFD in
        // the backward pass.
        spans.emplace_back(illFormed ? std::string_view::npos : begin, end);
    });
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->first == std::string_view::npos) {
            out += kReplacement;
        } else {
            out.append(s.substr(it->first, it->second - it->first));
        }
    }
    return out;
}

int32_t StringUtils::Hash(std::string_view s) {
    uint32_t h = 5381;
    ForEachCodePoint(std::span(Bytes(s), s.size()), [&](UChar32 c, size_t, size_t, bool) {
        // Code points above U+FFFF are mixed in as lead then trail surrogate, which gives the same
        // hash as a loop over UTF-16 text. For "abc" h goes 5381, 177670, 5863208, 193485963.
        if (U_IS_BMP(c)) {
            h = h * 33u + static_cast<uint32_t>(c);
        } else {
            h = h * 33u + U16_LEAD(c);
            h = h * 33u + U16_TRAIL(c);
        }
    });
    return static_cast<int32_t>(h & 0x7FFFFFFFu);
}

}  // namespace zelk::core
