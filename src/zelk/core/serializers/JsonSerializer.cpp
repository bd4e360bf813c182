/*
 * Turns JSON documents into bytes and back, leaving depth limits and parse errors to the bounded
 * parser.
 */
#include "zelk/core/serializers/JsonSerializer.h"

#include "zelk/core/base/Exception.h"
#include "zelk/core/serializers/BoundedJson.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

std::vector<uint8_t> JsonSerializer::Serialize(const nlohmann::ordered_json& value) {
    try {
        // dump() throws on a string that is not valid UTF-8, which the handler turns into
        // FormatException.
        return StringUtils::StringToBytes(value.dump());
    } catch (const nlohmann::ordered_json::exception& e) {
        throw FormatException(e.what());
    }
}

nlohmann::ordered_json JsonSerializer::Deserialize(std::span<const uint8_t> data) {
    return BoundedJson::Parse(StringUtils::BytesToString(data));
}

}  // namespace zelk::core
