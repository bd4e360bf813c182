/*
 * Keeps a body's Content-Type as an entry in its header map, validated before it is stored and
 * read back from there on each query.
 */
#include "zelk/core/net/http/HttpContent.h"

#include "zelk/core/base/Exception.h"
#include "zelk/core/net/http/detail/MediaType.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

namespace {
constexpr std::string_view ContentTypeHeader = "Content-Type";
}

HttpContent::HttpContent(std::vector<uint8_t> data, std::string_view contentType) : Data(std::move(data)) {
    SetContentType(contentType);
}

HttpContent HttpContent::FromString(std::string_view text, std::string_view contentType) {
    return HttpContent(StringUtils::StringToBytes(text), contentType);
}

void HttpContent::SetContentType(std::string_view contentType) {
    if (contentType.empty()) {
        // The key is made a std::string here and below, while find takes the view directly through
        // the map's transparent comparison.
        Headers.erase(std::string(ContentTypeHeader));
        return;
    }
    // Checking before the assignment leaves the previous header in place when the value is
    // refused.
    if (!detail::IsValidMediaType(contentType)) {
        throw FormatException("The format of value '" + std::string(contentType) + "' is invalid.");
    }
    Headers[std::string(ContentTypeHeader)] = {std::string(contentType)};
}

std::optional<std::string> HttpContent::ContentType() const {
    const auto it = Headers.find(ContentTypeHeader);
    if (it == Headers.end() || it->second.empty())
        return std::nullopt;
    // Code that fills Headers directly may store several values; the last one counts.
    return it->second.back();
}

std::optional<std::string> HttpContent::MediaType() const {
    auto value = ContentType();
    if (!value)
        return std::nullopt;
    return std::string(detail::MediaTypeOf(*value));
}

}  // namespace zelk::core
