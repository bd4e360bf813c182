#include "platform/curl/ResponseHead.h"

namespace curlsupport {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

void ResponseHead::Attach(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ResponseHead::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
}

size_t ResponseHead::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<ResponseHead*>(self)->OnLine(std::string_view(data, size * count));
    return size * count;
}

void ResponseHead::Reset() {
    _statusSeen = false;
    _complete = false;
    _statusCode = 0;
    _statusLine.clear();
    _reason.clear();
    _fields.clear();
}

void ResponseHead::OnLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        Reset();
        _statusSeen = true;
        _statusLine = std::string(Trim(line));
        const std::string_view status(_statusLine);
        const auto space = status.find(' ');
        if (space != std::string_view::npos) {
            std::string_view rest = status.substr(space + 1);
            int code = 0;
            std::size_t digits = 0;
            while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9')
                code = code * 10 + (rest[digits++] - '0');
            _statusCode = digits == 3 ? code : 0;
            _reason = std::string(Trim(rest.substr(digits)));
        }
        return;
    }
    if (!_statusSeen || _complete)
        return;  // nothing of a head yet, or trailers after it
    if (Trim(line).empty()) {
        _complete = true;
        return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !_fields.empty()) {
        std::string& value = _fields.back().Value;
        const std::string_view more = Trim(line);
        value.append(value.empty() ? "" : " ").append(more);
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = Trim(line.substr(0, colon));
    if (name.empty())
        return;
    _fields.push_back(Field{std::string(name), std::string(Trim(line.substr(colon + 1)))});
}

bool IsCompleteAnswer(CURLcode code, const ResponseHead& head) noexcept {
    return code == CURLE_OK && head.Complete();
}

}  // namespace curlsupport
