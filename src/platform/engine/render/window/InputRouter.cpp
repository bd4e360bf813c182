/*
 * Turns pointer and key events into clicks on drawn buttons. AddTarget records the buttons, later
 * ones lying on top, EndFrame forgets a hovered, pressed or focused button that is no longer among
 * them, and the event methods search that list.
 */
#include "platform/engine/render/window/InputRouter.h"

#include <algorithm>
#include <utility>

#include "platform/engine/ui/Button.h"

namespace engine::window {

void InputRouter::AddTarget(const DrawItem& item, const SDL_FRect& rect) {
    _targets.push_back({item.button, rect, item.interactable, item.cancel});
}

void InputRouter::EndFrame() {
    if (!Shown(_focused))
        _focused = nullptr;
    if (!Shown(_hovered))
        _hovered = nullptr;
    if (!Shown(_pressed))
        _pressed = nullptr;
}

Button* InputRouter::Hit(float x, float y) const {
    for (auto it = _targets.rbegin(); it != _targets.rend(); ++it) {
        const SDL_FRect& r = it->rect;
        // Right and bottom edges are excluded, so a point on the border of two touching buttons
        // belongs to one of them.
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
            Button* button = it->button.Get();
            // The topmost rectangle decides even when it is not interactable: it blocks the
            // buttons beneath.
            return it->interactable ? button : nullptr;
        }
    }
    return nullptr;
}

bool InputRouter::Shown(Button* button) const {
    return button != nullptr && std::any_of(_targets.begin(), _targets.end(),
                                            [&](const Target& t) { return t.button.Get() == button; });
}

void InputRouter::PointerMoved(float x, float y) {
    _hovered = Hit(x, y);
}

void InputRouter::PointerButton(bool down, float x, float y) {
    Button* at = Hit(x, y);
    _hovered = at;
    if (down) {
        _pressed = at;
        return;
    }
    // Forgotten before the click runs, and also when the release lands elsewhere, so one press
    // gives at most one click.
    Button* was = std::exchange(_pressed, nullptr);
    if (at != nullptr && at == was)
        at->Click();
}

void InputRouter::MoveFocus(int step) {
    std::vector<Button*> order;  // only on Tab, so a list is fine
    for (const Target& t : _targets) {
        if (Button* b = t.button.Get(); b != nullptr && t.interactable)
            order.push_back(b);
    }
    if (order.empty()) {
        _focused = nullptr;
        return;
    }
    const auto at = std::find(order.begin(), order.end(), _focused);
    const int n = static_cast<int>(order.size());
    // Adding n keeps the index from going negative: of 3 buttons, -1 from the first gives (-1 + 3)
    // % 3 = 2, and +1 from the last gives 0. Without a focused button, Tab starts at the first and
    // Shift+Tab at the last.
    const int index = at == order.end() ? (step > 0 ? 0 : n - 1)
                                        : ((static_cast<int>(at - order.begin()) + step) % n + n) % n;
    _focused = order[index];
}

void InputRouter::PressCancel() {
    for (auto it = _targets.rbegin(); it != _targets.rend(); ++it) {
        if (!it->cancel || !it->interactable)
            continue;
        if (Button* button = it->button.Get()) {
            button->Click();
            return;
        }
    }
}

void InputRouter::KeyDown(SDL_Keycode key, bool shift, bool repeat) {
    switch (key) {
        case SDLK_TAB:
            MoveFocus(shift ? -1 : 1);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            // A held key clicks once, as repeats are ignored. Shown() compares the bare pointer
            // with the listed buttons before it is followed.
            if (!repeat && Shown(_focused))
                _focused->Click();
            break;
        case SDLK_ESCAPE:
            if (!repeat)
                PressCancel();
            break;
        default:
            break;
    }
}

}  // namespace engine::window
