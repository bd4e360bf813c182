#include <gtest/gtest.h>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/ui/RectTransform.h"
#include "zelk/client/core/extensions/RectTransformExtension.h"

namespace zelk::client {
namespace {

using Ext = RectTransformExtension;

class RectTransformExtensionTest : public engine::testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto* panel = engine::GameObject::Create("Panel");
        panel->AddComponent<engine::RectTransform>()->SetSizeDelta({400, 200});
        auto* bar = engine::GameObject::Create("Bar");
        bar->SetParent(panel, false);
        rect = bar->AddComponent<engine::RectTransform>();
        rect->SetAnchorMin({0, 0.5f});
        rect->SetAnchorMax({1, 0.5f});  // stretched horizontally
        rect->SetSizeDelta({0, 30});
    }
    engine::RectTransform* rect = nullptr;
};

TEST_F(RectTransformExtensionTest, WidthFallsBackToTheComputedRectangle) {
    EXPECT_EQ(Ext::GetWidth(rect), 400.0f);  // size delta x is 0: the anchored span
    EXPECT_EQ(Ext::GetHeight(rect), 30.0f);
    Ext::SetWidth(rect, -40);  // 40 less than the span: the delta itself is read
    EXPECT_EQ(Ext::GetWidth(rect), -40.0f);
    EXPECT_EQ(rect->SizeDelta(), (engine::Vector2{-40, 30}));
    Ext::SetHeight(rect, 0);
    EXPECT_EQ(Ext::GetHeight(rect), 0.0f);  // not stretched vertically: the span is 0 too
}

TEST_F(RectTransformExtensionTest, SizeAndPositionSetters) {
    Ext::SetSize(rect, 10, 20);
    EXPECT_EQ(rect->SizeDelta(), (engine::Vector2{10, 20}));
    Ext::SetSize(rect, engine::Vector2{5, 6});
    EXPECT_EQ(rect->SizeDelta(), (engine::Vector2{5, 6}));
    Ext::SetPosition(rect, 3, 4);
    Ext::SetPositionX(rect, 7);
    EXPECT_EQ(Ext::GetPositionX(rect), 7.0f);
    EXPECT_EQ(Ext::GetPositionY(rect), 4.0f);
    Ext::SetPositionY(rect, -1);
    EXPECT_EQ(rect->AnchoredPosition(), (engine::Vector2{7, -1}));
    Ext::SetPosition(rect, engine::Vector2{1, 2});
    EXPECT_EQ(rect->AnchoredPosition(), (engine::Vector2{1, 2}));
}

}  // namespace
}  // namespace zelk::client
