/*
 * Turns body bytes into UTF-8 text by one of two routes. UTF-8 bodies go straight to DecodeUtf8,
 * while other charsets pass through UTF-16 in DecodeWith, since ICU converters produce UTF-16.
 * DecodeWith reports failure as nullopt instead of throwing, and DecodeText then falls back to
 * DecodeUtf8.
 */
#include "zelk/core/net/http/detail/TextDecoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "zelk/core/utils/StringUtils.h"

namespace zelk::core::detail {

namespace {

bool IsUtf8Name(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "utf-8" || name == "utf8";
}

std::string DecodeUtf8(std::span<const uint8_t> body) {
    if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF)
        body = body.subspan(3);
    return StringUtils::BytesToString(body);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// nullopt when ICU has no converter of that name.
std::optional<std::string> DecodeWith(const std::string& charset, std::span<const uint8_t> body) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status))
        return std::nullopt;
    const auto* source = reinterpret_cast<const char*>(body.data());
    const auto length = static_cast<int32_t>(body.size());
    // A first guess at the size: 10 bytes get room for 21 units. The extra one keeps the buffer
    // non-empty for an empty body.
    std::vector<UChar> utf16(body.size() * 2 + 1);
    status = U_ZERO_ERROR;
    int32_t units = ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()), source,
                                  length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        utf16.resize(static_cast<std::size_t>(units) + 1);
        // ICU calls return at once when status already holds a failure, so the retry needs it
        // cleared. The overflowing call still returned the full length needed, which sized the new
        // buffer.
        status = U_ZERO_ERROR;
        units = ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()), source,
                              length, &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    const UChar* text = utf16.data();
    if (units > 0 && text[0] == 0xFEFF) {
        ++text;
        --units;
    }
    // One UTF-16 unit needs at most 3 UTF-8 bytes, and a surrogate pair takes 4 for its two units,
    // so this always fits. Text that fills it exactly only sets a "not terminated" warning, which
    // U_FAILURE ignores.
    std::string out(static_cast<std::size_t>(units) * 3, '\0');
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, text, units, 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

std::string DecodeText(std::span<const uint8_t> body, const std::optional<std::string>& charset) {
    if (!charset || charset->empty() || IsUtf8Name(*charset))
        return DecodeUtf8(body);
    if (auto decoded = DecodeWith(*charset, body))
        return *std::move(decoded);
    return DecodeUtf8(body);
}

}  // namespace zelk::core::detail
