/*
 * Checks where UI elements end up and how images and buttons answer calls, without drawing
 * anything. Layout is tested by setting anchors, pivot, position and size on a RectTransform and
 * comparing the rectangle it computes from its parent, or from the screen at the root. The image
 * test ties that layout to a sprite's size, and the button tests count handler calls to pin down
 * order, failure and changes made during a click.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/app/Screen.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/SpriteAtlas.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"

namespace engine {
namespace {

using UiElements = testing::EngineTest;

// Anchors are fractions of the parent, with y growing upwards, so {0, 1} is the top left corner.
// `position` moves the pivot away from the anchors, and `sizeDelta` is added to the size the
// anchors span. The cases fill the fields by position, so their order matters.
struct RectCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, position, sizeDelta;
    Rect expected;  // in a parent at (100, 50) of 400 x 200
};

TEST_F(UiElements, RectIsLaidOutInTheParentRect) {
    // Size is the parent's size times the anchor span, plus sizeDelta; the corner is the pivot
    // point less pivot times size. With margins: 400 - 20 by 200 - 10 is 380 x 190, the pivot
    // point is the parent's centre (300, 150), and the corner is (300 - 190, 150 - 95) = (110,
    // 55).
    const RectCase cases[] = {
        {"centred fixed size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 40},
         {250, 130, 100, 40}},
        {"moved from the centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {10, -20},
         {100, 40},
         {260, 110, 100, 40}},
        {"stretched full", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50, 400, 200}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {110, 55, 380, 190}},
        {"bottom-left pivot at top-left anchor",
         {0, 1},
         {0, 1},
         {0, 0},
         {5, -30},
         {50, 20},
         {105, 220, 50, 20}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {160, 40}, {340, 210, 160, 40}},
        {"horizontal band", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 30}, {100, 135, 400, 30}},
    };
    auto* parentObject = GameObject::Create("Parent");
    auto* parent = parentObject->AddComponent<RectTransform>();
    // With anchors and pivot at zero, the position is simply the lower left corner and sizeDelta
    // the whole size, which gives the parent rectangle that the expected values assume.
    parent->SetAnchorMin({0, 0});
    parent->SetAnchorMax({0, 0});
    parent->SetPivot({0, 0});
    parent->SetAnchoredPosition({100, 50});
    parent->SetSizeDelta({400, 200});
    auto* childObject = GameObject::Create("Child");
    childObject->SetParent(parentObject);
    auto* child = childObject->AddComponent<RectTransform>();

    // One child serves all the cases, so each pass sets all five properties and nothing carries
    // over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        child->SetAnchorMin(c.anchorMin);
        child->SetAnchorMax(c.anchorMax);
        child->SetPivot(c.pivot);
        child->SetAnchoredPosition(c.position);
        child->SetSizeDelta(c.sizeDelta);
        EXPECT_EQ(child->WorldRect(), c.expected);
        // The local rectangle is measured from the pivot: a centred 100 x 40 gives (-50, -20, 100,
        // 40).
        const Rect local = child->GetRect();
        EXPECT_EQ(local, (Rect{-c.pivot.x * c.expected.width, -c.pivot.y * c.expected.height,
                               c.expected.width, c.expected.height}));
    }
}

TEST_F(UiElements, RootElementsAreLaidOutOnTheScreen) {
    Screen::SetSize(800, 600);
    auto* rect = GameObject::Create("Root")->AddComponent<RectTransform>();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetSizeDelta({0, 0});
    EXPECT_EQ(rect->WorldRect(), (Rect{0, 0, 800, 600}));
    // The screen size is static and outlasts this test, so it is set again for those that follow.
    // The check above does not return on failure, so this line is still reached.
    Screen::SetSize(1280, 720);
}

TEST_F(UiElements, ImageFillIsClampedAndNativeSizeUsesTheSprite) {
    auto* object = GameObject::Create("Logo");
    auto* rect = object->AddComponent<RectTransform>();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    auto* image = object->AddComponent<Image>();

    // Values from 0 to 1 are kept; others move to the nearer end.
    for (auto [given, kept] : {std::pair{0.57f, 0.57f}, {-1.0f, 0.0f}, {1.5f, 1.0f}}) {
        image->SetFillAmount(given);
        EXPECT_FLOAT_EQ(image->FillAmount(), kept);
    }

    image->SetNativeSize();  // no sprite: nothing changes
    EXPECT_EQ(rect->AnchorMax(), (Vector2{1, 1}));

    auto texture = std::make_shared<Texture>("sheet", "sheet.png", 512, 512);
    SpriteAtlas atlas("ui", {std::make_shared<Sprite>("logo", texture, Rect{0, 0, 300, 120})});
    image->SetSprite(atlas.GetSprite("logo"));
    EXPECT_EQ(atlas.GetSprite("missing"), nullptr);
    image->SetNativeSize();
    // While the anchors are spread, sizeDelta is added to the parent's size. They have to meet
    // before 300 x 120 can be the real size, which comes from the sprite's rectangle and not from
    // the 512 x 512 sheet.
    EXPECT_EQ(rect->AnchorMax(), rect->AnchorMin());
    EXPECT_EQ(rect->SizeDelta(), (Vector2{300, 120}));
    EXPECT_FLOAT_EQ(rect->WorldRect().width, 300);
}

TEST_F(UiElements, ButtonClickRunsHandlersInOrderAndOnlyWhenClickable) {
    auto* object = GameObject::Create("Confirm");
    auto* button = object->AddComponent<Button>();
    std::vector<std::string> calls;
    button->AddClickListener([&] { calls.push_back("first"); });
    // Sits between two others to show that an exception is logged and the handlers after it still
    // run.
    button->AddClickListener([] { throw std::runtime_error("handler failed"); });
    const int third = button->AddClickListener([&] { calls.push_back("third"); });

    // True means that the click was accepted, even though one handler threw.
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(Logged(LogType::Exception, "handler failed"));

    button->RemoveClickListener(third);
    calls.clear();
    button->SetInteractable(false);
    EXPECT_FALSE(button->Click());
    button->SetInteractable(true);
    object->SetActive(false);
    EXPECT_FALSE(button->Click());
    object->SetActive(true);
    EXPECT_TRUE(button->Click());
    // Only one entry from three clicks: two were refused, and the third handler was removed by its
    // number. The throwing handler still runs but records nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST_F(UiElements, AHandlerReplacingTheHandlersTakesEffectFromTheNextClick) {
    auto* button = GameObject::Create("Panel")->AddComponent<Button>();
    int old = 0, replacement = 0;
    // The handler removes itself and then goes on using its captures, so Click() has to keep it
    // alive until it returns.
    button->AddClickListener([&] {
        ++old;
        button->RemoveAllClickListeners();
        button->AddClickListener([&] { ++replacement; });
    });
    button->AddClickListener([&] { ++old; });  // still runs in this click
    button->Click();
    button->Click();
    // The first click runs both original handlers, 1 + 1 = 2; the second runs only the
    // replacement.
    EXPECT_EQ(old, 2);
    EXPECT_EQ(replacement, 1);
    EXPECT_EQ(button->ClickListenerCount(), 1u);
}

}  // namespace
}  // namespace engine
