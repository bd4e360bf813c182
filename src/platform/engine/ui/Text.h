// A text element: one UTF-8 string drawn in its object's rectangle, placed by its
// alignment and, when wrapping, broken into lines at the rectangle's width.
// Document fields: "text", "color", "fontSize", "alignment" (the names of `Alignment`,
// e.g. "MiddleCenter"), "wrap".
//
// Thread affinity: main thread only.
#pragma once

#include <string>

#include "platform/engine/math/Vector.h"
#include "platform/engine/objects/Component.h"

namespace engine {

class Text : public Component {
public:
    /// Where the text block sits in the rectangle: vertical part first.
    enum class Alignment {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight,
    };

    /// The UTF-8 text shown; empty by default.
    const std::string& GetText() const { return _text; }
    /// Replaces the text shown (UTF-8, not checked).
    void SetText(std::string text) { _text = std::move(text); }
    /// The text colour; opaque black by default.
    Color GetColor() const { return _color; }
    /// Sets the text colour.
    void SetColor(Color color) { _color = color; }
    /// The font size in UI units; 14 by default.
    int FontSize() const { return _fontSize; }
    /// Sets the font size in UI units (not checked; a renderer may ignore it).
    void SetFontSize(int size) { _fontSize = size; }
    /// Where the text sits in the rectangle; UpperLeft by default.
    Alignment GetAlignment() const { return _alignment; }
    /// Places the text in the rectangle from the next frame on.
    void SetAlignment(Alignment alignment) { _alignment = alignment; }
    /// Whether long lines break at the rectangle's width (default) or run past it.
    bool Wrap() const { return _wrap; }
    /// True breaks long lines at the rectangle's width; false lets them run past it.
    void SetWrap(bool wrap) { _wrap = wrap; }

    void Deserialize(const ComponentFields& fields) override;

private:
    std::string _text;
    Color _color{0, 0, 0, 1};
    int _fontSize = 14;
    Alignment _alignment = Alignment::UpperLeft;
    bool _wrap = true;
};

}  // namespace engine
