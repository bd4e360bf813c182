// A button element: click handlers run in the order they were added when the button is
// clicked, by a renderer's input or programmatically with `Click`. A handler added or
// removed during a click takes effect from the next click; a throwing handler is logged
// to the engine's exception log and the others still run.
// A cancel button is the one a renderer's cancel key (Escape) presses.
// Document fields: "interactable", "cancel".
//
//   button->RemoveAllClickListeners();
//   button->AddClickListener([] { ... });
//
// Thread affinity: main thread only; handlers run on the main thread, inside `Click`.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/objects/Component.h"

namespace engine {

class Button : public Component {
public:
    /// A click handler; runs on the main thread inside `Click`.
    using Handler = std::function<void()>;

    /// Returns an id for `RemoveClickListener`.
    int AddClickListener(Handler handler);
    /// Removes the handler with that id; an unknown id does nothing.
    void RemoveClickListener(int id);
    /// Removes every handler.
    void RemoveAllClickListeners();
    /// How many handlers are registered.
    std::size_t ClickListenerCount() const { return _handlers.size(); }

    /// Whether clicks are accepted (true by default, document field "interactable").
    bool Interactable() const { return _interactable; }
    /// Accepts or refuses clicks; a refused `Click` runs no handler and returns false.
    void SetInteractable(bool interactable) { _interactable = interactable; }
    /// Whether the cancel key presses this button (the topmost shown one when several are).
    bool IsCancel() const { return _cancel; }
    /// Makes the cancel key press this button, or stops it doing so.
    void SetCancel(bool cancel) { _cancel = cancel; }

    /// Runs the handlers when the button can be clicked (interactable, enabled, its object
    /// active in the hierarchy); returns whether it could.
    bool Click();

    void Deserialize(const ComponentFields& fields) override;

private:
    std::vector<std::pair<int, Handler>> _handlers;
    int _nextId = 1;
    bool _interactable = true;
    bool _cancel = false;
};

}  // namespace engine
