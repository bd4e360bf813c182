// `UploadHandlerRaw`: the body a web request uploads, sent as it stands, with the
// Content-Type it goes out under ("" for none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct UploadHandlerRaw {
    std::vector<uint8_t> Data;  ///< The body bytes, sent unchanged; empty sends an empty body.
    /// The body's Content-Type; "" sends none (a "Content-Type" request header wins).
    std::string ContentType;
};

}  // namespace engine
