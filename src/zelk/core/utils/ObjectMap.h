// `ObjectMap`: the framework's "map of string to object", a string-keyed map in insertion
// order whose values are JSON values (strings, numbers, booleans, null, nested objects and
// arrays). Gateway parameters, signatures and serializers take it; it converts to and from
// `nlohmann::ordered_json` objects directly.
//
//   ObjectMap args{{"level", 3}, {"name", "hero"}, {"vip", true}};
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zelk::core {

using ObjectMap = nlohmann::ordered_map<std::string, nlohmann::ordered_json>;

}  // namespace zelk::core
