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
    /// The kind of every texture; what `Resources::Load<Texture>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::Texture;

    /// A texture named `name` for the image `file`, of `width` x `height` pixels (not checked).
    Texture(std::string name, std::filesystem::path file, int width, int height);
    AssetKind Kind() const override { return StaticKind; }

    /// Reads the size from the file's header; null when the file is not a PNG or JPEG image.
    static std::shared_ptr<Texture> FromFile(std::string name, const std::filesystem::path& file);

    /// The image file; renderers read the pixels from it.
    const std::filesystem::path& File() const { return _file; }
    /// Width in pixels.
    int Width() const { return _width; }
    /// Height in pixels.
    int Height() const { return _height; }

private:
    std::filesystem::path _file;
    int _width;
    int _height;
};

}  // namespace engine
