/*
 * Converts the engine's vectors, colours and rectangles to JSON arrays and back. Reading goes
 * through `ReadFloats`, which turns an array or an object into up to four floats in a fixed order;
 * colours given as strings go through `ParseHexColor` instead. Each `from_json` assigns its target
 * after all parts have been read, so an error leaves the target as it was.
 */
#include "platform/engine/math/VectorJson.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/engine/detail/JsonNumber.h"

namespace engine {
namespace {

using Floats = std::array<float, 4>;

template <class Json>
float ReadFloat(const Json& j) {
    if (!j.is_number())
        return j.template get<float>();  // the library's own error for other types
    if (const auto value = detail::NumberAs<float>(j))
        return *value;
    // A number for which `NumberAs` gives no float ends here as `out_of_range`, not as the
    // `type_error` used for a wrong shape.
    throw Json::out_of_range::create(406, "number out of range for a float: " + j.dump(), &j);
}

// Reads up to `names.size()` floats (at least `required`) from an array, or from the named
// members of an object; missing optional ones keep their value in `out`.
template <class Json>
Floats ReadFloats(const Json& j, std::initializer_list<const char*> names, std::size_t required, Floats out) {
    if (j.is_array()) {
        // The upper bound also keeps `out[i]` inside the array, as the callers pass at most four
        // names. For a `Vector3`, [1, 2] is accepted and leaves z at its default, while [1] and
        // [1, 2, 3, 4] throw.
        if (j.size() < required || j.size() > names.size()) {
            throw Json::type_error::create(302,
                                           "expected an array of " + std::to_string(required) + " to " +
                                               std::to_string(names.size()) + " numbers",
                                           &j);
        }
        for (std::size_t i = 0; i < j.size(); ++i)
            out[i] = ReadFloat(j[i]);
        return out;
    }
    if (j.is_object()) {
        std::size_t i = 0;
        // The position of a name in the list is its slot in `out`, and the first `required` names
        // are the mandatory ones. Other members of the object are ignored. A member that is
        // present but null is not treated as missing: `ReadFloat` rejects it.
        for (const char* name : names) {
            const auto it = j.find(name);
            if (it != j.end()) {
                out[i] = ReadFloat(*it);
            } else if (i < required) {
                throw Json::type_error::create(302, std::string("missing member \"") + name + "\"", &j);
            }
            // Advances for an absent optional member too, so that later names keep their slots.
            ++i;
        }
        return out;
    }
    throw Json::type_error::create(302, std::string("expected an array or an object, not ") + j.type_name(),
                                   &j);
}

// "#rrggbb" or "#rrggbbaa".
template <class Json>
Color ParseHexColor(const Json& j) {
    const std::string text = j.template get<std::string>();
    // The length is tested first, so `text[0]` exists. Checking the digits here matters because
    // `strtoul` would stop at a bad character without an error.
    const bool valid = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                       text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!valid)
        throw Json::type_error::create(302, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"", &j);
    auto channel = [&](std::size_t at) {
        return static_cast<float>(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16)) / 255.0f;
    };
    // "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1 because the string
    // has no fourth pair.
    return {channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0f};
}

}  // namespace

template <class Json>
void to_json(Json& j, const Vector2& v) {
    j = Json::array({v.x, v.y});
}
template <class Json>
void from_json(const Json& j, Vector2& v) {
    const Floats f = ReadFloats(j, {"x", "y"}, 2, {});
    v = {f[0], f[1]};
}
template <class Json>
void to_json(Json& j, const Vector3& v) {
    j = Json::array({v.x, v.y, v.z});
}
template <class Json>
void from_json(const Json& j, Vector3& v) {
    // Two values are enough; z is then 0.
    const Floats f = ReadFloats(j, {"x", "y", "z"}, 2, {});
    v = {f[0], f[1], f[2]};
}
template <class Json>
void to_json(Json& j, const Color& c) {
    j = Json::array({c.r, c.g, c.b, c.a});
}
template <class Json>
void from_json(const Json& j, Color& c) {
    if (j.is_string()) {
        c = ParseHexColor(j);
        return;
    }
    // Only alpha may be left out, and the preset 1 makes such a colour opaque: [1, 0, 0] is solid
    // red.
    const Floats f = ReadFloats(j, {"r", "g", "b", "a"}, 3, {0, 0, 0, 1});
    c = {f[0], f[1], f[2], f[3]};
}
template <class Json>
void to_json(Json& j, const Rect& r) {
    j = Json::array({r.x, r.y, r.width, r.height});
}
template <class Json>
void from_json(const Json& j, Rect& r) {
    const Floats f = ReadFloats(j, {"x", "y", "width", "height"}, 4, {});
    r = {f[0], f[1], f[2], f[3]};
}

// NOLINTBEGIN(bugprone-macro-parentheses): the argument is a type in explicit instantiations
#define ZELK_ENGINE_VECTOR_JSON(Json)               \
    template void to_json(Json&, const Vector2&);   \
    template void from_json(const Json&, Vector2&); \
    template void to_json(Json&, const Vector3&);   \
    template void from_json(const Json&, Vector3&); \
    template void to_json(Json&, const Color&);     \
    template void from_json(const Json&, Color&);   \
    template void to_json(Json&, const Rect&);      \
    template void from_json(const Json&, Rect&);

// The templates are defined in this source file, so other files can link only against the
// instantiations made here. Another JSON type needs its own line.
ZELK_ENGINE_VECTOR_JSON(nlohmann::json)
ZELK_ENGINE_VECTOR_JSON(nlohmann::ordered_json)
#undef ZELK_ENGINE_VECTOR_JSON
// NOLINTEND(bugprone-macro-parentheses)

}  // namespace engine
