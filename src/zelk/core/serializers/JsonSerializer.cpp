#include "zelk/core/serializers/JsonSerializer.h"

#include "zelk/core/base/Exception.h"

namespace zelk::core {

std::vector<uint8_t> JsonSerializer::Serialize(const nlohmann::ordered_json& value) {
    try {
        const std::string text = value.dump();
        return {text.begin(), text.end()};
    } catch (const nlohmann::ordered_json::exception& e) {
        throw FormatException(e.what());
    }
}

nlohmann::ordered_json JsonSerializer::Deserialize(std::span<const uint8_t> data) {
    try {
        return nlohmann::ordered_json::parse(data.begin(), data.end());
    } catch (const nlohmann::ordered_json::exception& e) {
        throw FormatException(e.what());
    }
}

}  // namespace zelk::core
