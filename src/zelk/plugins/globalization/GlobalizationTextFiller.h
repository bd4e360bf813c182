// Holds the text element of its object for the launch code to fill with a built-in text;
// it fills nothing by itself.
//
// Thread affinity: main thread only.
#pragma once

#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/Object.h"
#include "platform/engine/ui/Text.h"

namespace zelk::client::plugins::globalization {

class GlobalizationTextFiller : public engine::Component {
public:
    void Awake() override { _text = GetComponent<engine::Text>(); }
    /// The object's text element, or null.
    engine::Text* GetText() const { return _text.Get(); }

private:
    engine::Weak<engine::Text> _text;
};

}  // namespace zelk::client::plugins::globalization
