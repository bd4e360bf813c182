/*
 * On waking, compares each direct child's name with the language suffix and switches the child on
 * or off. The choice is made once, so a later language change does not alter what is shown.
 */
#include "zelk/plugins/globalization/GlobalizationUISelector.h"

#include <string>

#include "platform/engine/objects/ComponentRegistry.h"
#include "zelk/plugins/globalization/Globalizer.h"

namespace zelk::client::plugins::globalization {

namespace {

const bool registered = [] {
    engine::ComponentRegistry::Register<GlobalizationUISelector>("GlobalizationUISelector");
    return true;
}();

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void GlobalizationUISelector::Awake() {
    const Globalizer* globalizer = Globalizer::Instance();
    const std::string suffix = globalizer ? globalizer->GetCurLanguageSuffix() : "En";
    engine::GameObject* self = GetGameObject();
    for (size_t i = 0; i < self->ChildCount(); ++i) {
        engine::GameObject* child = self->GetChild(i);
        const bool shown = EndsWith(child->Name(), suffix);
        child->SetActive(shown);
        // When several children match, all stay shown and the last one is kept as the selection.
        if (shown)
            _selected = child;
    }
}

}  // namespace zelk::client::plugins::globalization
