// `ISerializer`: turns objects into bytes and back. The typed forms are templates over any
// type that `JsonConvert` knows; they pass through the two virtual run-time forms, which
// work on the JSON document itself (`nlohmann::ordered_json` is the "object of a type
// chosen at run time"). Implementations override the two virtual forms only.
//
//   auto bytes = serializer.Serialize(settings);
//   auto back  = serializer.Deserialize<Settings>(bytes);
//   auto doc   = serializer.Deserialize(bytes);      // run-time form: the JSON document
//
// Errors are not caught: malformed input or a wrong shape throws FormatException, a
// cipher failure CryptographicException. Thread safety as the implementation says.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "zelk/core/serializers/JsonConvert.h"

namespace zelk::core {

class ISerializer {
public:
    virtual ~ISerializer() = default;

    /// The bytes of a JSON document.
    virtual std::vector<uint8_t> Serialize(const nlohmann::ordered_json& value) = 0;
    /// The JSON document in `data`.
    virtual nlohmann::ordered_json Deserialize(std::span<const uint8_t> data) = 0;

    /// The bytes of `obj`, converted to JSON by JsonConvert first; FormatException when it cannot be
    /// converted.
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, nlohmann::ordered_json>) std::vector<uint8_t> Serialize(
        const T& obj) {
        return Serialize(JsonConvert::ToJson(obj));
    }

    /// The JSON text null gives the empty value of T.
    template <class T>
    T Deserialize(std::span<const uint8_t> data) {
        return JsonConvert::FromJson<T>(Deserialize(data));
    }
};

}  // namespace zelk::core
