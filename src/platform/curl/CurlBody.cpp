/*
 * Gathers a response chunk by chunk: curl calls the static OnData, which gets the object back from
 * the pointer set in Attach and hands the chunk to Append. A refused chunk drops the buffer and
 * makes curl end the transfer.
 */
#include "platform/curl/CurlBody.h"

#include <algorithm>

namespace curlsupport {

void ResponseBody::Attach(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ResponseBody::OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void ResponseBody::Clear() noexcept {
    // Swapping with a temporary releases the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(_bytes);
    _exceeded = false;
}

std::string ResponseBody::LimitError() const {
    return "the response body is larger than the limit of " + std::to_string(_limit) + " bytes";
}

size_t ResponseBody::OnData(char* data, size_t size, size_t count, void* self) {
    const std::size_t length = size * count;
    return static_cast<ResponseBody*>(self)->Append(data, length) ? length : 0;
}

// Growth is capped at the limit, so the buffer never holds more than the limit allows
// even while it doubles.
bool ResponseBody::Append(const char* data, std::size_t length) {
    // The size test guards the subtraction when SetLimit went below what is already held.
    if (_bytes.size() > _limit || length > _limit - _bytes.size()) {
        std::vector<uint8_t>().swap(_bytes);
        _exceeded = true;
        return false;
    }
    const std::size_t needed = _bytes.size() + length;
    // With limit 100, capacity 60 and 70 needed, this reserves 100, not 120.
    if (needed > _bytes.capacity())
        _bytes.reserve(std::min(_limit, std::max(needed, _bytes.capacity() * 2)));
    _bytes.insert(_bytes.end(), reinterpret_cast<const uint8_t*>(data),
                  reinterpret_cast<const uint8_t*>(data) + length);
    return true;
}

}  // namespace curlsupport
