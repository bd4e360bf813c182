// Drives the properties of one particle dissolve material (colour ramp, noise texture,
// edge colour, dissolve amount) from the component's fields, so that designers animate the
// effect by animating the component. The material's shader is content; the property names
// below are the whole contract.
//
// Scene and template documents name the fields after the material properties:
//   { "type": "Custom_Particle_LutDissolve02Control", "targetMaterial": "Fx/Dissolve",
//     "_MainColor": [1, 1, 1, 1], "_RampTex": "Fx/Ramp", "_Dissolve": 0.4, ... }
//
// Thread affinity: main thread only.
#pragma once

#include <memory>

#include "platform/engine/math/Vector.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/Texture.h"

class Custom_Particle_LutDissolve02Control : public engine::Component {
public:
    /// A shared texture asset; null leaves the material's texture slot empty.
    using TextureRef = std::shared_ptr<const engine::Texture>;

    // Set in the scene or by animation; the component never assigns them. Each is written
    // to the material property of the same name with a leading underscore ("_MainColor").
    engine::Color MainColor{};  ///< Tint of the particle, written to "_MainColor".
    TextureRef RampTex;         ///< Colour ramp looked up by the dissolve, "_RampTex".
    TextureRef NoiseTex;        ///< Noise that shapes the dissolve pattern, "_NoiseTex".
    engine::Color EdgeColor{};  ///< Colour of the dissolving edge, "_EdgeColor".
    float Custom1_x = 0;        ///< Written to "_Custom1_x"; its meaning is the shader's.
    float Dissolve = 0;         ///< How far the effect has dissolved, "_Dissolve".
    float Float4 = 0;           ///< Written to "_Float4"; its meaning is the shader's.
    TextureRef texcoord;        ///< Written to "_texcoord"; its meaning is the shader's.
    /// The material the fields are written to (document field "targetMaterial"); null turns `Refresh` into a
    /// no-op.
    std::shared_ptr<engine::Material> targetMaterial;

    /// Writes every field to `targetMaterial`; does nothing without one. Runs every frame
    /// while the component is active, and after its fields are read from a document; call
    /// it after changing fields outside a frame to see them at once.
    void Refresh() {
        if (targetMaterial)
            ApplyTo(*targetMaterial);
    }

    /// Writes the fields to anything with the material's setters, in the shader's order:
    /// "_MainColor", "_RampTex", "_NoiseTex", "_EdgeColor", "_Custom1_x", "_Dissolve",
    /// "_Float4", "_texcoord". An empty texture field clears that texture.
    template <class MaterialLike>
    void ApplyTo(MaterialLike& material) const {
        material.SetColor("_MainColor", MainColor);
        material.SetTexture("_RampTex", RampTex);
        material.SetTexture("_NoiseTex", NoiseTex);
        material.SetColor("_EdgeColor", EdgeColor);
        material.SetFloat("_Custom1_x", Custom1_x);
        material.SetFloat("_Dissolve", Dissolve);
        material.SetFloat("_Float4", Float4);
        material.SetTexture("_texcoord", texcoord);
    }

    /// Calls `Refresh` each frame while the component is active.
    void Update() override { Refresh(); }
    /// Reads every field from a document ("_MainColor" ... "_texcoord", "targetMaterial"), then calls
    /// `Refresh`. A missing value field keeps its current value; a missing texture or material becomes null.
    void Deserialize(const engine::ComponentFields& fields) override;
};
