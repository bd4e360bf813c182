// `JsonSerializeUtils`: the default serializer facade, one shared `JsonSerializer`.
//
//   auto bytes = JsonSerializeUtils::Serialize(obj);
//   auto obj2  = JsonSerializeUtils::Deserialize<Obj>(bytes);
//
// Any thread (the serializer is stateless).
#pragma once

#include "zelk/core/serializers/JsonSerializer.h"

namespace zelk::core {

class JsonSerializeUtils {
public:
    /// `obj` as compact UTF-8 JSON bytes (see JsonSerializer).
    template <class T>
    static std::vector<uint8_t> Serialize(const T& obj) {
        return _jsonSerializer.Serialize(obj);
    }
    /// The JSON bytes `data` as a T; FormatException for malformed JSON or a wrong shape.
    template <class T>
    static T Deserialize(std::span<const uint8_t> data) {
        return _jsonSerializer.Deserialize<T>(data);
    }
    /// The run-time form: the JSON document.
    static nlohmann::ordered_json Deserialize(std::span<const uint8_t> data) {
        return _jsonSerializer.Deserialize(data);
    }

private:
    inline static JsonSerializer _jsonSerializer;
};

}  // namespace zelk::core
