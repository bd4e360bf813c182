#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/Custom_Particle_LutDissolve02Control.h"
#include "platform/engine/AppFixture.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Resources.h"

namespace {

using Control = Custom_Particle_LutDissolve02Control;

/// Records the order of the writes.
struct RecordingMaterial {
    // ApplyTo accepts this in place of a real material because it has the same setters. Values are
    // dropped; only the kind of write and the property name are kept.
    std::vector<std::string> writes;
    void SetColor(std::string_view name, engine::Color) { writes.push_back("color " + std::string(name)); }
    void SetTexture(std::string_view name, const std::shared_ptr<const engine::Texture>&) {
        writes.push_back("texture " + std::string(name));
    }
    void SetFloat(std::string_view name, float) { writes.push_back("float " + std::string(name)); }
};

class DissolveControlTest : public engine::testing::AppTest {};

TEST_F(DissolveControlTest, WritesEveryPropertyInTheShadersOrder) {
    // All fields keep their defaults, so the list also proves that unset textures are written and
    // not skipped.
    Control control;
    RecordingMaterial material;
    control.ApplyTo(material);
    EXPECT_EQ(material.writes,
              (std::vector<std::string>{"color _MainColor", "texture _RampTex", "texture _NoiseTex",
                                        "color _EdgeColor", "float _Custom1_x", "float _Dissolve",
                                        "float _Float4", "texture _texcoord"}));
}

TEST_F(DissolveControlTest, EachFrameCopiesTheFieldsAndAnEmptyTextureClears) {
    auto material = std::make_shared<engine::Material>("Dissolve");
    auto ramp = std::make_shared<engine::Texture>("Ramp", "ramp.png", 4, 1);
    // Filled in beforehand while the control's own noise texture stays empty, so the frame step
    // has something to clear.
    material->SetTexture("_NoiseTex", ramp);

    auto* control = engine::GameObject::Create("Fx")->AddComponent<Control>();
    control->targetMaterial = material;
    control->MainColor = {1, 0.5f, 0.25f, 1};
    control->EdgeColor = {0, 1, 0, 0.5f};
    control->RampTex = ramp;
    control->Custom1_x = 0.1f;
    control->Dissolve = 0.6f;
    control->Float4 = 4;
    engine::FrameLoop::Step(0.016f);

    EXPECT_EQ(material->GetColor("_MainColor"), (engine::Color{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(material->GetColor("_EdgeColor"), (engine::Color{0, 1, 0, 0.5f}));
    EXPECT_EQ(material->GetTexture("_RampTex"), ramp);
    EXPECT_EQ(material->GetTexture("_NoiseTex"), nullptr);  // the empty field cleared it
    // Clearing stores a null texture under the name; the property itself remains.
    EXPECT_TRUE(material->HasProperty("_NoiseTex"));
    // Exact comparison works for 0.1f because the value is copied without arithmetic.
    EXPECT_EQ(material->GetFloat("_Custom1_x"), 0.1f);
    EXPECT_EQ(material->GetFloat("_Dissolve"), 0.6f);
    EXPECT_EQ(material->GetFloat("_Float4"), 4.0f);

    // Changed after a first copy, so the new value arrives only if the fields are copied again on
    // the next frame.
    control->Dissolve = 0.9f;  // animated
    engine::FrameLoop::Step(0.016f);
    EXPECT_EQ(material->GetFloat("_Dissolve"), 0.9f);
}

TEST_F(DissolveControlTest, WithoutAMaterialNothingIsWrittenAndNothingFails) {
    // targetMaterial is left unset. Both the frame step and the direct Refresh have to cope with
    // that, and the log checks also catch a failure that was logged instead of thrown.
    auto* control = engine::GameObject::Create("Fx")->AddComponent<Control>();
    control->Dissolve = 1;
    engine::FrameLoop::Step(0.016f);
    control->Refresh();
    EXPECT_TRUE(LogsOfType(engine::LogType::Exception).empty());
    EXPECT_TRUE(LogsOfType(engine::LogType::Error).empty());
}

TEST_F(DissolveControlTest, DocumentFieldsAreNamedAfterTheProperties) {
    // The file starts _Dissolve at 0, so reading 0.75 later proves that the template's value was
    // written over it.
    WriteResource("Fx/Dissolve.material", R"({"floats": {"_Dissolve": 0}})");
    WriteResource("Fx/Flame.template", R"({"name": "Flame", "components": [{
        "type": "Custom_Particle_LutDissolve02Control", "targetMaterial": "Fx/Dissolve",
        "_MainColor": [1, 0, 0, 1], "_EdgeColor": "#00ff00", "_Custom1_x": 0.25, "_Dissolve": 0.75, "_Float4": 2}]})");
    engine::GameObject* flame =
        engine::Instantiate(engine::Resources::Load<engine::ObjectTemplate>("Fx/Flame"));
    ASSERT_NE(flame, nullptr);
    auto* control = flame->GetComponent<Control>();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->targetMaterial, nullptr);
    // Written as soon as the fields are read, before any frame.
    EXPECT_EQ(control->targetMaterial->GetFloat("_Dissolve"), 0.75f);
    EXPECT_EQ(control->targetMaterial->GetFloat("_Custom1_x"), 0.25f);
    EXPECT_EQ(control->targetMaterial->GetFloat("_Float4"), 2.0f);
    EXPECT_EQ(control->targetMaterial->GetColor("_MainColor"), (engine::Color{1, 0, 0, 1}));
    // "#00ff00" gives no alpha, which is read as 1; the ff pair becomes a green of 1.
    EXPECT_EQ(control->targetMaterial->GetColor("_EdgeColor"), (engine::Color{0, 1, 0, 1}));
    // Compares pointers: the control and a later load share one material, so its writes reach
    // everyone who loads that path.
    EXPECT_EQ(control->targetMaterial, engine::Resources::Load<engine::Material>("Fx/Dissolve"));
}

}  // namespace
