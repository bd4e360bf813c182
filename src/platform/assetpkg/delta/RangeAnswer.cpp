/*
 * Writes the Range header for a set of byte ranges and checks strictly that the answer holds
 * exactly those ranges. MultipartBoundary tells from the content type whether the body is
 * multipart; if so, ParseMultipartRanges walks it part by part and passes each part's
 * Content-Range to CheckContentRange. A deviation in order, count, length or total file size
 * throws RangeAnswerError, so a caller gets either every range it asked for or none.
 */
#include "platform/assetpkg/delta/RangeAnswer.h"

#include <cctype>
#include <charconv>

namespace assetpkg::delta {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Line ends are removed at the back only; at the front just spaces and tabs go.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A decimal number that is all of `text`.
std::optional<int64_t> Number(std::string_view text) {
    int64_t v = 0;
    // from_chars accepts a minus sign but no leading space or plus, hence the separate test for
    // negatives. Overflow is reported through `ec`, and trailing characters show as `end` stopping
    // short.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v < 0)
        return std::nullopt;
    return v;
}

}  // namespace

// Both ends are inclusive: {0, 99} and {200, 299} give "bytes=0-99,200-299".
std::string RangeHeaderValue(std::span<const ByteRange> ranges) {
    std::string out = "bytes=";
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i != 0)
            out += ',';
        out += std::to_string(ranges[i].First) + "-" + std::to_string(ranges[i].Last);
    }
    return out;
}

// Accepts only the form "bytes 0-99/1000", with both ends and the total equal to what is expected.
// An unknown total, written "*", is refused because Number rejects it.
void CheckContentRange(std::string_view value, const ByteRange& asked, int64_t fileSize) {
    const std::string_view v = Trim(value);
    const auto dash = v.find('-');
    const auto slash = v.find('/');
    if (!v.starts_with("bytes ") || dash == std::string_view::npos || slash == std::string_view::npos ||
        slash < dash)
        throw RangeAnswerError("not a byte range: \"" + std::string(v) + "\"");
    // "bytes " holds no dash, so `dash` is at least 6 here, and `slash` lies after `dash`; neither
    // subtraction can wrap.
    const auto first = Number(v.substr(6, dash - 6));
    const auto last = Number(v.substr(dash + 1, slash - dash - 1));
    const auto total = Number(v.substr(slash + 1));
    if (!first || !last || !total)
        throw RangeAnswerError("not a byte range: \"" + std::string(v) + "\"");
    if (*total != fileSize)
        throw RangeAnswerError("range of a file of " + std::to_string(*total) + " bytes, not " +
                               std::to_string(fileSize));
    if (*first != asked.First || *last != asked.Last)
        throw RangeAnswerError("range " + std::to_string(*first) + "-" + std::to_string(*last) +
                               " instead of " + std::to_string(asked.First) + "-" +
                               std::to_string(asked.Last));
}

// Returns nothing for another content type and for a multipart one without a usable boundary. The
// first boundary parameter decides, with surrounding quotes removed; if it is empty or longer than
// 70 characters, later parameters are not tried.
std::optional<std::string> MultipartBoundary(std::string_view contentType) {
    const auto semicolon = contentType.find(';');
    if (!EqualNoCase(Trim(contentType.substr(0, semicolon)), "multipart/byteranges") ||
        semicolon == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = contentType.substr(semicolon + 1);
    while (!rest.empty()) {
        const auto next = rest.find(';');
        const std::string_view param = Trim(rest.substr(0, next));
        const auto eq = param.find('=');
        if (eq != std::string_view::npos && EqualNoCase(Trim(param.substr(0, eq)), "boundary")) {
            std::string_view b = Trim(param.substr(eq + 1));
            if (b.size() >= 2 && b.front() == '"' && b.back() == '"')
                b = b.substr(1, b.size() - 2);
            if (b.empty() || b.size() > 70)
                return std::nullopt;
            return std::string(b);
        }
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    return std::nullopt;
}

// The returned views point into `body`, one per asked range in the same order, so `body` must
// outlive them.
std::vector<std::string_view> ParseMultipartRanges(std::string_view body, std::string_view boundary,
                                                   std::span<const ByteRange> asked, int64_t fileSize) {
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = 0;
    // The body opens with the first delimiter (a line end may come first).
    if (body.substr(at, 2) == "\r\n")
        at += 2;
    if (body.substr(at, delimiter.size()) != delimiter)
        throw RangeAnswerError("multipart answer does not start with its boundary");
    at += delimiter.size();
    std::vector<std::string_view> parts;
    while (true) {
        // `at` never passes the end of `body`, so on a body cut short substr yields a shorter view
        // that fails the comparisons instead of throwing out_of_range.
        if (body.substr(at, 2) == "--") {  // the closing delimiter
            at += 2;
            break;
        }
        if (body.substr(at, 2) != "\r\n")
            throw RangeAnswerError("malformed multipart delimiter");
        at += 2;
        // Must come before `asked` is indexed below, since a surplus part would read past its end.
        if (parts.size() == asked.size())
            throw RangeAnswerError("multipart answer has more parts than ranges asked");
        const ByteRange& range = asked[parts.size()];
        bool sawRange = false;
        while (true) {  // the part's header lines, up to an empty line
            const auto end = body.find("\r\n", at);
            if (end == std::string_view::npos)
                throw RangeAnswerError("multipart part cut in its headers");
            const std::string_view line = body.substr(at, end - at);
            at = end + 2;
            if (line.empty())
                break;
            const auto colon = line.find(':');
            if (colon != std::string_view::npos &&
                EqualNoCase(Trim(line.substr(0, colon)), "content-range")) {
                if (sawRange)
                    throw RangeAnswerError("multipart part with two ranges");
                // Checked against the range at this part's position, so parts that arrive
                // reordered or merged are refused.
                CheckContentRange(line.substr(colon + 1), range, fileSize);
                sawRange = true;
            }
        }
        if (!sawRange)
            throw RangeAnswerError("multipart part without a range");
        // The length comes from the asked range, not from a search for the next delimiter, because
        // the data may itself contain the delimiter's bytes.
        const auto length = static_cast<std::size_t>(range.Length());
        if (body.size() - at < length)
            throw RangeAnswerError("multipart part shorter than its range");
        parts.push_back(body.substr(at, length));
        at += length;
        // The line end before a delimiter belongs to the delimiter, not to the data. With boundary
        // "abc" the bytes after a part must be "\r\n--abc", and `at` moves on by 7.
        if (body.substr(at, 2 + delimiter.size()) != "\r\n" + delimiter)
            throw RangeAnswerError("multipart part longer than its range");
        at += 2 + delimiter.size();
    }
    // Only too few parts can be found here; a surplus has already thrown in the loop.
    if (parts.size() != asked.size())
        throw RangeAnswerError("multipart answer has " + std::to_string(parts.size()) + " parts for " +
                               std::to_string(asked.size()) + " ranges");
    // Only line ends may follow the closing delimiter (the epilogue carries nothing).
    for (; at < body.size(); ++at) {
        if (body[at] != '\r' && body[at] != '\n')
            throw RangeAnswerError("bytes after the multipart answer");
    }
    return parts;
}

}  // namespace assetpkg::delta
