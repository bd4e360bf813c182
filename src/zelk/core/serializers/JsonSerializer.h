// `JsonSerializer`: objects as compact JSON text (no indentation, no line breaks) encoded
// as UTF-8 without byte-order mark; members in declaration order, null members as null,
// no type information. Reading parses through `BoundedJson`: too deep a document is a
// FormatException. Stateless: any thread may use one instance.
#pragma once

#include "zelk/core/serializers/ISerializer.h"

namespace zelk::core {

class JsonSerializer : public ISerializer {
public:
    /// The typed form `Deserialize<T>(data)`.
    using ISerializer::Deserialize;
    /// The typed form `Serialize(obj)`: `obj` converted by JsonConvert, then written as compact JSON.
    using ISerializer::Serialize;

    std::vector<uint8_t> Serialize(const nlohmann::ordered_json& value) override;
    nlohmann::ordered_json Deserialize(std::span<const uint8_t> data) override;
};

}  // namespace zelk::core
