// A reference to an image and its pixel size (read from the PNG or JPEG header; the pixels
// are not decoded: renderers that need them decode the file, or the bytes of an image
// that arrived in memory, such as a bundle asset).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/resources/Asset.h"

namespace engine {

class Texture : public Asset {
public:
    /// The kind of every texture; what `Resources::Load<Texture>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::Texture;

    /// A texture named `name` for the image `file`, of `width` x `height` pixels (not checked).
    Texture(std::string name, std::filesystem::path file, int width, int height);
    AssetKind Kind() const override { return StaticKind; }

    /// Reads the size from the file's header; null when the file is not a PNG or JPEG image.
    static std::shared_ptr<Texture> FromFile(std::string name, const std::filesystem::path& file);
    /// An image held in memory (the encoded file); null when it is not a PNG or JPEG image.
    static std::shared_ptr<Texture> FromBytes(std::string name, std::vector<uint8_t> bytes);

    /// The image file; empty for an image held in memory.
    const std::filesystem::path& File() const { return _file; }
    /// The encoded image of `FromBytes`; empty for a file texture.
    const std::vector<uint8_t>& Bytes() const { return _bytes; }
    /// Width in pixels.
    int Width() const { return _width; }
    /// Height in pixels.
    int Height() const { return _height; }

private:
    std::filesystem::path _file;
    std::vector<uint8_t> _bytes;
    int _width;
    int _height;
};

}  // namespace engine
