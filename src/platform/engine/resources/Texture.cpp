/*
 * Finds the pixel size of an encoded image without decoding it. Both factories wrap their source
 * in a stream, try the PNG header, then the JPEG segments, and refuse a missing or non-positive
 * size. A file texture keeps its path, an in-memory one its encoded bytes.
 */
#include "platform/engine/resources/Texture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace engine {
namespace {

using Size = std::pair<int, int>;

// Each step shifts the earlier bytes up by eight bits: 01 40 gives 1 * 256 + 64 = 320. At most
// four bytes fit the result.
uint32_t BigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
std::optional<Size> PngSize(std::istream& in) {
    // 8 signature bytes, 4 of chunk length, 4 of type at offset 12, then width at 16 and height at
    // 20.
    std::array<uint8_t, 24> head{};
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size()))
        return std::nullopt;
    static constexpr std::array<uint8_t, 8> signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!std::equal(signature.begin(), signature.end(), head.begin()))
        return std::nullopt;
    if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R')
        return std::nullopt;
    return Size{static_cast<int>(BigEndian(&head[16], 4)), static_cast<int>(BigEndian(&head[20], 4))};
}

// C4, C8 and CC fall inside the range but are not frame headers in JPEG.
bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments up to the first start-of-frame, which holds the size.
std::optional<Size> JpegSize(std::istream& in) {
    // A file shorter than the PNG head leaves the stream failed, and seeking would do nothing
    // until the flags are cleared.
    in.clear();
    in.seekg(0);
    std::array<uint8_t, 2> soi{};
    if (!in.read(reinterpret_cast<char*>(soi.data()), 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return std::nullopt;
    for (int segments = 0; segments < 1024; ++segments) {
        std::array<uint8_t, 4> header{};
        if (!in.read(reinterpret_cast<char*>(header.data()), 4) || header[0] != 0xFF)
            return std::nullopt;
        const uint8_t marker = header[1];
        const uint32_t length = BigEndian(&header[2], 2);
        // The length counts its own two bytes, so 16 means 14 more to skip; below 2 the
        // subtraction further down would wrap around.
        if (length < 2)
            return std::nullopt;
        if (IsStartOfFrame(marker)) {
            std::array<uint8_t, 5> frame{};
            if (!in.read(reinterpret_cast<char*>(frame.data()), frame.size()))
                return std::nullopt;
            // The frame holds one precision byte, then height, then width, so the two are swapped
            // here.
            return Size{static_cast<int>(BigEndian(&frame[3], 2)), static_cast<int>(BigEndian(&frame[1], 2))};
        }
        in.seekg(length - 2, std::ios::cur);
    }
    return std::nullopt;
}

}  // namespace

Texture::Texture(std::string name, std::filesystem::path file, int width, int height)
    : Asset(std::move(name)), _file(std::move(file)), _width(width), _height(height) {}

std::shared_ptr<Texture> Texture::FromFile(std::string name, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    auto size = PngSize(in);
    if (!size)
        size = JpegSize(in);
    // A PNG dimension of 2^31 or more turns negative as an int and is refused here too.
    if (!size || size->first <= 0 || size->second <= 0)
        return nullptr;
    return std::make_shared<Texture>(std::move(name), file, size->first, size->second);
}

std::shared_ptr<Texture> Texture::FromBytes(std::string name, std::vector<uint8_t> bytes) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    auto size = PngSize(in);
    if (!size)
        size = JpegSize(in);
    if (!size || size->first <= 0 || size->second <= 0)
        return nullptr;
    auto texture =
        std::make_shared<Texture>(std::move(name), std::filesystem::path(), size->first, size->second);
    texture->_bytes = std::move(bytes);
    return texture;
}

}  // namespace engine
