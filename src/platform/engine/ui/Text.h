// A text element: one UTF-8 string drawn in its object's rectangle.
// Document fields: "text", "color", "fontSize".
//
// Thread affinity: main thread only.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace engine {

class Text : public Component {
public:
    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    int FontSize() const { return _fontSize; }
    void SetFontSize(int size) { _fontSize = size; }

    void Deserialize(const ComponentFields& fields) override;

private:
    std::string _text;
    Color _color{0, 0, 0, 1};
    int _fontSize = 14;
};

}  // namespace engine
