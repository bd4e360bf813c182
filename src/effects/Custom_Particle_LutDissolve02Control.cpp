/*
 * Registers the component during static initialisation, then fills its fields from a document and
 * pushes them to the material.
 */
#include "effects/Custom_Particle_LutDissolve02Control.h"

#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/resources/ComponentFields.h"

namespace {

// Scene documents name the component by its class name.
const bool registered = [] {
    engine::ComponentRegistry::Register<Custom_Particle_LutDissolve02Control>(
        "Custom_Particle_LutDissolve02Control");
    return true;
}();

}  // namespace

void Custom_Particle_LutDissolve02Control::Deserialize(const engine::ComponentFields& fields) {
    // The current value doubles as the default: with no "_Dissolve" in the document, a Dissolve of
    // 0.4 stays 0.4.
    MainColor = fields.Get("_MainColor", MainColor);
    RampTex = fields.GetAsset<engine::Texture>("_RampTex");
    NoiseTex = fields.GetAsset<engine::Texture>("_NoiseTex");
    EdgeColor = fields.Get("_EdgeColor", EdgeColor);
    Custom1_x = fields.Get("_Custom1_x", Custom1_x);
    Dissolve = fields.Get("_Dissolve", Dissolve);
    Float4 = fields.Get("_Float4", Float4);
    texcoord = fields.GetAsset<engine::Texture>("_texcoord");
    targetMaterial = fields.GetAsset<engine::Material>("targetMaterial");
    // Must follow the targetMaterial read; earlier, the values would go to the previous material.
    Refresh();
}
