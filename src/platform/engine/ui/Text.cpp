/*
 * Loads a text element from document fields, with each current value as the fallback. Alignment is
 * matched by name against a table, and an unknown name logs a warning and changes nothing.
 */
#include "platform/engine/ui/Text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/engine/app/Debug.h"
#include "platform/engine/resources/ComponentFields.h"

namespace engine {
namespace {

// The order must match `Alignment`, because an index here is cast to the enum and back:
// "LowerLeft" is 6 in both.
constexpr std::array<std::string_view, 9> kAlignmentNames{
    "UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
    "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight",
};

}  // namespace

void Text::Deserialize(const ComponentFields& fields) {
    _text = fields.GetString("text", _text);
    _color = fields.Get("color", _color);
    _fontSize = fields.Get("fontSize", _fontSize);
    _wrap = fields.Get("wrap", _wrap);
    if (fields.Has("alignment")) {
        const std::string name = fields.GetString("alignment");
        const auto* found = std::find(kAlignmentNames.begin(), kAlignmentNames.end(), name);
        if (found == kAlignmentNames.end()) {
            Debug::LogWarning("Text: unknown alignment \"" + name + "\"; kept " +
                              std::string(kAlignmentNames[static_cast<int>(_alignment)]));
        } else {
            // The distance from the start of the table is the enum value.
            _alignment = static_cast<Alignment>(found - kAlignmentNames.begin());
        }
    }
}

}  // namespace engine
