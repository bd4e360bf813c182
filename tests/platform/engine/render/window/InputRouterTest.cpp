// Input on its own: hit-testing the buttons a frame showed, clicks, and the keyboard focus
// moved by Tab through the clickable buttons in drawing order.
#include "platform/engine/render/window/InputRouter.h"

#include <string>
#include <vector>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/ui/Button.h"

namespace engine::window {
namespace {

class InputRouterTest : public testing::EngineTest {
protected:
    // The defaults make a plain {name, rect} a clickable button that is not a cancel button.
    struct Shown {
        const char* name;
        SDL_FRect rect;
        bool interactable = true;
        bool cancel = false;
    };

    // Buttons drawn in this order (the last on top); their clicks are recorded by name.
    void Show(const std::vector<Shown>& buttons) {
        for (const Shown& b : buttons) {
            Button* button = GameObject::Create(b.name)->AddComponent<Button>();
            // The listener keeps its own copy of the name, so it does not depend on the Shown
            // entry, which is gone by the time a click arrives.
            button->AddClickListener([this, name = std::string(b.name)] { clicks.push_back(name); });
            byName.emplace_back(b.name, button);
            DrawItem item;
            item.kind = DrawItem::Kind::Button;
            item.button = button;
            item.interactable = b.interactable;
            item.cancel = b.cancel;
            items.push_back({item, b.rect});
        }
        Frame();
    }
    // Replays the stored items as one frame, in the order they were shown. The router is told its
    // targets anew each frame, so what it keeps from before must be checked against them.
    void Frame() {
        input.BeginFrame();
        for (const auto& [item, rect] : items)
            input.AddTarget(item, rect);
        input.EndFrame();
    }
    // An unknown name gives null, which would also equal an empty focus or hover, so the names
    // must match those given to Show().
    Button* Named(const std::string& name) const {
        for (const auto& [n, b] : byName) {
            if (n == name)
                return b;
        }
        return nullptr;
    }
    void Tab(bool shift = false) { input.KeyDown(SDLK_TAB, shift, false); }

    InputRouter input;
    std::vector<std::pair<DrawItem, SDL_FRect>> items;
    std::vector<std::pair<std::string, Button*>> byName;
    std::vector<std::string> clicks;
};

TEST_F(InputRouterTest, TabWalksTheClickableButtonsInDrawingOrderAndWraps) {
    Show({{"A", {0, 0, 10, 10}},
          {"Off", {20, 0, 10, 10}, false},
          {"B", {40, 0, 10, 10}},
          {"C", {60, 0, 10, 10}}});
    // "Off" is missing because it is not interactable, and the fourth Tab goes from C past the end
    // back to A.
    const std::vector<std::string> forward{"A", "B", "C", "A"};
    for (const std::string& name : forward) {
        Tab();
        EXPECT_EQ(input.Focused(), Named(name)) << "forward to " << name;
    }
    // The focus is on A after the wrap, so one step back lands on C, not on B.
    Tab(true);
    EXPECT_EQ(input.Focused(), Named("C"));  // back across the wrap

    InputRouter fresh;  // Shift+Tab with nothing focused starts from the last
    fresh.BeginFrame();
    for (const auto& [item, rect] : items)
        fresh.AddTarget(item, rect);
    fresh.KeyDown(SDLK_TAB, true, false);
    EXPECT_EQ(fresh.Focused(), Named("C"));

    // The fresh router had its own focus; this one still has C focused. The repeated Return adds
    // nothing and Space adds one click, hence a single "C".
    input.KeyDown(SDLK_RETURN, false, true);  // auto-repeat: nothing
    input.KeyDown(SDLK_SPACE, false, false);
    EXPECT_EQ(clicks, std::vector<std::string>{"C"});
}

TEST_F(InputRouterTest, FocusHoverAndPressGoWithTheButtonThatIsNoLongerShown) {
    Show({{"A", {0, 0, 10, 10}}, {"B", {20, 0, 10, 10}}});
    Tab();
    Tab();
    input.PointerMoved(25, 5);
    input.PointerButton(true, 25, 5);
    ASSERT_EQ(input.Focused(), Named("B"));
    ASSERT_EQ(input.Pressed(), Named("B"));

    // The items list still holds B's entry, so Frame() offers that target again after its object
    // was destroyed. Focus, hover and press must all let go of it regardless.
    Object::Destroy(Named("B")->GetGameObject());
    Frame();
    EXPECT_EQ(input.Focused(), nullptr);
    EXPECT_EQ(input.Hovered(), nullptr);
    EXPECT_EQ(input.Pressed(), nullptr);
    input.KeyDown(SDLK_RETURN, false, false);
    EXPECT_TRUE(clicks.empty());
    Tab();  // the walk starts again among what is shown
    EXPECT_EQ(input.Focused(), Named("A"));
}

TEST_F(InputRouterTest, TheTopmostButtonTakesThePointerAndAClickIsPressAndReleaseOnIt) {
    // Over spans 50 to 70 on both axes and Shield spans x 0 to 20, y 80 to 100. Both lie within
    // Under, so at (60, 60) and (10, 90) two buttons compete and the later drawn one decides.
    Show({{"Under", {0, 0, 100, 100}}, {"Over", {50, 50, 20, 20}}, {"Shield", {0, 80, 20, 20}, false}});
    input.PointerMoved(60, 60);
    EXPECT_EQ(input.Hovered(), Named("Over"));
    input.PointerMoved(10, 90);  // a button that cannot be clicked hides what is under it
    EXPECT_EQ(input.Hovered(), nullptr);

    // Three attempts, one click: pressed on Over but released on Under gives none, (10, 10) to
    // (11, 11) stays on Under and counts although the pointer moved, and Shield takes its press
    // without clicking or passing it down.
    input.PointerButton(true, 60, 60);
    input.PointerButton(false, 10, 10);  // released on another button
    input.PointerButton(true, 10, 10);
    input.PointerButton(false, 11, 11);
    input.PointerButton(true, 10, 90);
    input.PointerButton(false, 10, 90);
    EXPECT_EQ(clicks, std::vector<std::string>{"Under"});
    input.PointerLeft();
    EXPECT_EQ(input.Hovered(), nullptr);
}

TEST_F(InputRouterTest, EscapeClicksTheTopmostShownCancelButton) {
    // Locked is drawn last but is not interactable, so the search passes over it to Close, which
    // lies above Back in drawing order.
    Show({{"Back", {0, 0, 10, 10}, true, true},
          {"Close", {20, 0, 10, 10}, true, true},
          {"Locked", {40, 0, 10, 10}, false, true}});
    input.KeyDown(SDLK_ESCAPE, false, false);
    input.KeyDown(SDLK_ESCAPE, false, true);  // auto-repeat: nothing
    EXPECT_EQ(clicks, std::vector<std::string>{"Close"});
}

}  // namespace
}  // namespace engine::window
