// A reference to an image file and its pixel size (read from the PNG or JPEG header; the
// pixels are not decoded: renderers that need them read the file).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/resources/Asset.h"

namespace engine {

class Texture : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Texture;

    Texture(std::string name, std::filesystem::path file, int width, int height);
    AssetKind Kind() const override { return StaticKind; }

    /// Reads the size from the file's header; null when the file is not a PNG or JPEG image.
    static std::shared_ptr<Texture> FromFile(std::string name, const std::filesystem::path& file);

    const std::filesystem::path& File() const { return _file; }
    int Width() const { return _width; }
    int Height() const { return _height; }

private:
    std::filesystem::path _file;
    int _width;
    int _height;
};

}  // namespace engine
