/*
 * Builds a material from a JSON document and keeps its colours, textures and floats in three
 * separate maps keyed by property name. Parse checks the document, then passes the entries of each
 * section through the public setters, so loaded and hand-set properties are stored the same way.
 * An entry that cannot be read is logged and does not stop the rest. The getters return a default
 * for an unknown name without adding it, so reading never changes what HasProperty reports.
 */
#include "platform/engine/render/Material.h"

#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/JsonNumber.h"
#include "platform/engine/math/VectorJson.h"

namespace engine {
namespace {

// Every section is optional: a missing key, or one whose value is not an object, counts as empty
// and logs nothing.
template <class F>
void ForEachMember(const nlohmann::ordered_json& document, const char* key, F&& f) {
    const auto it = document.find(key);
    if (it == document.end() || !it->is_object())
        return;
    for (const auto& [name, value] : it->items())
        f(name, value);
}

// The maps compare with std::less<>, so the lookup works on the view itself and a key string is
// built only for a new property.
template <class Map, class T>
void Put(Map& map, std::string_view property, T value) {
    if (auto it = map.find(property); it != map.end()) {
        it->second = std::move(value);
    } else {
        map.emplace(std::string(property), std::move(value));
    }
}

}  // namespace

Material::Material(std::string name) : Asset(std::move(name)) {}

std::shared_ptr<Material> Material::Parse(std::string name, const nlohmann::ordered_json& document,
                                          const AssetResolver& resolver) {
    if (!document.is_object()) {
        Debug::LogError("Material " + name + ": expected an object");
        return nullptr;
    }
    auto material = std::make_shared<Material>(name);
    auto warn = [&](const std::string& property) {
        Debug::LogWarning("Material " + name + ": property skipped: " + property);
    };
    ForEachMember(document, "colors", [&](const std::string& property, const auto& value) {
        // A colour of the wrong shape throws from the conversion. Catching it per entry keeps the
        // remaining colours loading.
        try {
            material->SetColor(property, value.template get<Color>());
        } catch (const nlohmann::json::exception&) {
            warn(property);
        }
    });
    ForEachMember(document, "floats", [&](const std::string& property, const auto& value) {
        if (const auto number = detail::NumberAs<float>(value)) {
            material->SetFloat(property, *number);
        } else {
            warn(property);
        }
    });
    ForEachMember(document, "textures", [&](const std::string& property, const auto& value) {
        std::shared_ptr<const Texture> texture;
        if (value.is_string()) {
            // The cast is unchecked: it relies on the resolver returning only textures when asked
            // for AssetKind::Texture.
            texture = std::static_pointer_cast<const Texture>(
                resolver(value.template get<std::string>(), AssetKind::Texture));
        }
        // A JSON null is a valid way to declare an empty texture, so it gives no warning and is
        // still stored.
        if (!texture && !value.is_null())
            warn(property);
        material->SetTexture(property, std::move(texture));
    });
    return material;
}

void Material::SetColor(std::string_view property, Color color) {
    Put(_colors, property, color);
}
Color Material::GetColor(std::string_view property) const {
    const auto it = _colors.find(property);
    return it == _colors.end() ? Color{} : it->second;
}

void Material::SetTexture(std::string_view property, std::shared_ptr<const Texture> texture) {
    Put(_textures, property, std::move(texture));
}
std::shared_ptr<const Texture> Material::GetTexture(std::string_view property) const {
    const auto it = _textures.find(property);
    return it == _textures.end() ? nullptr : it->second;
}

void Material::SetFloat(std::string_view property, float value) {
    Put(_floats, property, value);
}
float Material::GetFloat(std::string_view property) const {
    const auto it = _floats.find(property);
    return it == _floats.end() ? 0.0f : it->second;
}

bool Material::HasProperty(std::string_view property) const {
    return _colors.find(property) != _colors.end() || _textures.find(property) != _textures.end() ||
           _floats.find(property) != _floats.end();
}

}  // namespace engine
