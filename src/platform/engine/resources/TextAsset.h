// A file's content as loaded from the built-in resources: the raw bytes and their text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/resources/Asset.h"

namespace engine {

class TextAsset : public Asset {
public:
    /// The kind of every text asset; what `Resources::Load<TextAsset>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::Text;

    /// A text asset named `name` holding `bytes` as they are.
    TextAsset(std::string name, std::vector<uint8_t> bytes);
    AssetKind Kind() const override { return StaticKind; }

    /// The file's bytes, unchanged.
    const std::vector<uint8_t>& Bytes() const { return _bytes; }
    /// The bytes as UTF-8 text, without a leading byte-order mark.
    std::string Text() const;

private:
    std::vector<uint8_t> _bytes;
};

}  // namespace engine
