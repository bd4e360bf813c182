// JSON forms of the engine's value types, for documents and components' fields:
// vectors as [x, y(, z)] or {"x":, "y":(, "z":)}; colours as [r, g, b(, a)],
// {"r":, "g":, "b":(, "a":)} or "#rrggbb(aa)"; rectangles as [x, y, width, height] or
// {"x":, "y":, "width":, "height":}. Written as arrays (colours as [r, g, b, a]).
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/Vector.h"

namespace engine {

void to_json(nlohmann::json& j, const Vector2& v);
void from_json(const nlohmann::json& j, Vector2& v);
void to_json(nlohmann::json& j, const Vector3& v);
void from_json(const nlohmann::json& j, Vector3& v);
void to_json(nlohmann::json& j, const Color& c);
void from_json(const nlohmann::json& j, Color& c);
void to_json(nlohmann::json& j, const Rect& r);
void from_json(const nlohmann::json& j, Rect& r);

void to_json(nlohmann::ordered_json& j, const Vector2& v);
void from_json(const nlohmann::ordered_json& j, Vector2& v);
void to_json(nlohmann::ordered_json& j, const Vector3& v);
void from_json(const nlohmann::ordered_json& j, Vector3& v);
void to_json(nlohmann::ordered_json& j, const Color& c);
void from_json(const nlohmann::ordered_json& j, Color& c);
void to_json(nlohmann::ordered_json& j, const Rect& r);
void from_json(const nlohmann::ordered_json& j, Rect& r);

}  // namespace engine
