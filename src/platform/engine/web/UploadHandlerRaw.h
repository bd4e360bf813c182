// `UploadHandlerRaw`: the body a web request uploads, sent as it stands, with the
// Content-Type it goes out under ("" for none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct UploadHandlerRaw {
    std::vector<uint8_t> Data;
    std::string ContentType;
};

}  // namespace engine
