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
    int StatusCode = 0;
    std::string ReasonPhrase;
    HttpHeaderMap Headers;
    std::vector<uint8_t> Content;
};

}  // namespace zelk::core
