// Pointer and keyboard input for the buttons a frame showed: hit-testing against the
// rectangles drawn (topmost last), hover, press and click, the keyboard focus moved by Tab
// and Shift+Tab through the clickable buttons in drawing order, Enter or Space clicking
// the focused one, Escape clicking the topmost shown cancel button.
//
//   input.BeginFrame();                         // before drawing
//   input.AddTarget(buttonItem, rectInPixels);  // per button item drawn
//   input.EndFrame();                           // forgets buttons no longer shown
//   input.PointerButton(true, x, y);            // from the window's events
//
// A click is a press and a release of the left button on the same button. Input reaches
// only what the last frame showed.
//
// Thread affinity: main thread only; clicks run the buttons' handlers inside these calls.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/engine/render/Renderer.h"

namespace engine::window {

class InputRouter {
public:
    /// Forgets the targets of the previous frame.
    void BeginFrame() { _targets.clear(); }
    /// Adds a button item drawn at `rect` (window pixels, y down), above those added before.
    void AddTarget(const DrawItem& item, const SDL_FRect& rect);
    /// Drops the hover, press and focus of buttons the frame did not show.
    void EndFrame();

    /// The pointer moved to (`x`, `y`) in window pixels.
    void PointerMoved(float x, float y);
    /// The pointer left the window.
    void PointerLeft() { _hovered = nullptr; }
    /// The left button went down (`down`) or up at (`x`, `y`); up on the button it went
    /// down on clicks it.
    void PointerButton(bool down, float x, float y);
    /// A key went down; `shift` whether a Shift key is held, `repeat` whether it is the
    /// key's auto-repeat (Enter, Space and Escape act only on the first).
    void KeyDown(SDL_Keycode key, bool shift, bool repeat);

    /// The clickable button under the pointer, or null.
    Button* Hovered() const { return _hovered; }
    /// The button the left button went down on while it is held, or null.
    Button* Pressed() const { return _pressed; }
    /// The button with the keyboard focus, or null.
    Button* Focused() const { return _focused; }

private:
    struct Target {
        Weak<Button> button;
        SDL_FRect rect{};
        bool interactable = false;
        bool cancel = false;
    };

    Button* Hit(float x, float y) const;
    bool Shown(Button* button) const;
    void MoveFocus(int step);
    void PressCancel();

    std::vector<Target> _targets;  // topmost last
    Button* _hovered = nullptr;
    Button* _pressed = nullptr;
    Button* _focused = nullptr;
};

}  // namespace engine::window
