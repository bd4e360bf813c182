#include "platform/engine/ui/Text.h"

#include "platform/engine/resources/ComponentFields.h"

namespace engine {

void Text::Deserialize(const ComponentFields& fields) {
    _text = fields.GetString("text", _text);
    _color = fields.Get("color", _color);
    _fontSize = fields.Get("fontSize", _fontSize);
}

}  // namespace engine
