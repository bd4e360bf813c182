// JSON forms of the engine's value types, for documents and components' fields:
// vectors as [x, y(, z)] or {"x":, "y":(, "z":)}; colours as [r, g, b(, a)],
// {"r":, "g":, "b":(, "a":)} or "#rrggbb(aa)"; rectangles as [x, y, width, height] or
// {"x":, "y":, "width":, "height":}. Written as arrays. A value of another shape throws
// `nlohmann::json::type_error`, as the library's own conversions do.
//
// Defined for `nlohmann::json` and `nlohmann::ordered_json`.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/math/Vector.h"

namespace engine {

template <class Json>
void to_json(Json& j, const Vector2& v);
template <class Json>
void from_json(const Json& j, Vector2& v);
template <class Json>
void to_json(Json& j, const Vector3& v);
template <class Json>
void from_json(const Json& j, Vector3& v);
template <class Json>
void to_json(Json& j, const Color& c);
template <class Json>
void from_json(const Json& j, Color& c);
template <class Json>
void to_json(Json& j, const Rect& r);
template <class Json>
void from_json(const Json& j, Rect& r);

}  // namespace engine
