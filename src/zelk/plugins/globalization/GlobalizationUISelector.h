// Shows the child element made for the current language and hides the others: a child
// is shown when its name ends with the current language suffix ("Logo_En", "Logo_Cn").
//
//   auto* image = selector->GetUICompoment<engine::Image>();   // on the shown child
//
// Thread affinity: main thread only.
#pragma once

#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/Object.h"

namespace zelk::client::plugins::globalization {

class GlobalizationUISelector : public engine::Component {
public:
    /// Selects among the children with the current globalizer's suffix ("En" without one).
    void Awake() override;

    /// The component of type T on the selected child, or null when none was selected.
    template <class T>
    T* GetUICompoment() const {
        engine::GameObject* selected = _selected.Get();
        return selected ? selected->GetComponent<T>() : nullptr;
    }

private:
    engine::Weak<engine::GameObject> _selected;
};

}  // namespace zelk::client::plugins::globalization
