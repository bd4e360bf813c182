// A material: named colour, texture and float properties that a shader reads. Property
// names are free text ("_MainColor", "_Dissolve"); a property is created by its first set.
//
//   auto m = std::make_shared<engine::Material>("Dissolve");
//   m->SetFloat("_Dissolve", 0.5f);
//
// Thread affinity: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/math/Vector.h"
#include "platform/engine/resources/Asset.h"
#include "platform/engine/resources/Texture.h"

namespace engine {

class Material : public Asset {
public:
    /// The kind of every material; what `Resources::Load<Material>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::Material;

    /// An empty material: no colours, floats or textures set.
    explicit Material(std::string name);
    AssetKind Kind() const override { return StaticKind; }

    /// Reads {"colors": {name: colour}, "floats": {name: number}, "textures": {name: path}},
    /// resolving texture paths through `resolver`. Null (logged) when the document is not
    /// an object.
    static std::shared_ptr<Material> Parse(std::string name, const nlohmann::ordered_json& document,
                                           const AssetResolver& resolver);

    /// Sets (or adds) a colour property.
    void SetColor(std::string_view property, Color color);
    /// The colour, or white when it was never set.
    Color GetColor(std::string_view property) const;
    /// A null texture clears the property's texture (it stays, empty).
    void SetTexture(std::string_view property, std::shared_ptr<const Texture> texture);
    /// The texture, or null when it was never set or was cleared.
    std::shared_ptr<const Texture> GetTexture(std::string_view property) const;
    /// Sets (or adds) a number property.
    void SetFloat(std::string_view property, float value);
    /// The value, or 0 when it was never set.
    float GetFloat(std::string_view property) const;

    /// Whether a colour, texture or number of that name was ever set (a cleared texture counts).
    bool HasProperty(std::string_view property) const;

private:
    std::map<std::string, Color, std::less<>> _colors;
    std::map<std::string, std::shared_ptr<const Texture>, std::less<>> _textures;
    std::map<std::string, float, std::less<>> _floats;
};

}  // namespace engine
