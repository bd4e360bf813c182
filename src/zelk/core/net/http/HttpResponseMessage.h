// `HttpResponseMessage`: a response received by the core client: status line, headers
// (content headers included) and the whole body. Wrapped by the core `HttpResult`.
// A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelk/core/net/http/HttpHeaderMap.h"

namespace zelk::core {

struct HttpResponseMessage {
    int StatusCode = 0;            ///< The status code of the final response.
    std::string ReasonPhrase;      ///< The status line's text ("Not Found"); may be empty.
    HttpHeaderMap Headers;         ///< Every header of the final response, content headers included.
    std::vector<uint8_t> Content;  ///< The whole body, after content decoding.
};

}  // namespace zelk::core
