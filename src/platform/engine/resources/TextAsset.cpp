/*
 * Keeps a file's bytes untouched and strips the UTF-8 mark only from the copy that Text makes.
 */
#include "platform/engine/resources/TextAsset.h"

namespace engine {

TextAsset::TextAsset(std::string name, std::vector<uint8_t> bytes)
    : Asset(std::move(name)), _bytes(std::move(bytes)) {}

std::string TextAsset::Text() const {
    std::size_t start = 0;
    // The bytes EF BB BF 68 69 give "hi"; the size test keeps shorter files from being indexed.
    if (_bytes.size() >= 3 && _bytes[0] == 0xEF && _bytes[1] == 0xBB && _bytes[2] == 0xBF)
        start = 3;
    return std::string(_bytes.begin() + static_cast<std::ptrdiff_t>(start), _bytes.end());
}

}  // namespace engine
